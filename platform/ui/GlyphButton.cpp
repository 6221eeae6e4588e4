/*
 * Draws the button in layers: the frame fills the whole rectangle, then comes the picture, then
 * the caption. A paint event hands the widget's own rectangle and its down state to the drawing
 * method, which looks the picture up by number and recolours it at each paint. A new palette or a
 * newly registered bitmap therefore shows at the next repaint.
 */
#include "platform/ui/GlyphButton.h"

#include "platform/ui/Glyphs.h"

#include <QPainter>

namespace {

void Edge(QPainter& dc, int l, int t, int r, int b, const QColor& topLeft, const QColor& bottomRight)
{
    // l, t inclusive; r, b exclusive.
    dc.setPen(topLeft);
    dc.drawLine(l, t, r - 2, t);
    dc.drawLine(l, t, l, b - 2);
    dc.setPen(bottomRight);
    dc.drawLine(l, b - 1, r - 1, b - 1);
    dc.drawLine(r - 1, t, r - 1, b - 1);
}

// The classic push-button frame: a raised double edge, or when pushed a flat dark double line.
void DrawPushFrame(QPainter& dc, int l, int t, int r, int b, const QPalette& pal, bool pushed)
{
    dc.fillRect(l, t, r - l, b - t, pal.color(QPalette::Button));
    // The two nested rings need two pixels on each side; a smaller rectangle gets the face colour
    // alone.
    if (r - l < 4 || b - t < 4)
        return;
    if (pushed) {
        Edge(dc, l, t, r, b, pal.color(QPalette::Shadow), pal.color(QPalette::Shadow));
        Edge(dc, l + 1, t + 1, r - 1, b - 1, pal.color(QPalette::Dark), pal.color(QPalette::Dark));
    } else {
        Edge(dc, l, t, r, b, pal.color(QPalette::Midlight), pal.color(QPalette::Shadow));
        Edge(dc, l + 1, t + 1, r - 1, b - 1, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    }
}

}  // namespace

CGlyphButton::CGlyphButton(QWidget* parent) : QPushButton(parent) {}

void CGlyphButton::DrawItem(QPainter& dc, const QRect& rect, bool pushed) const
{
    // Rectangle edges as the drawing rules use them: right and bottom exclusive.
    const int left = rect.x();
    const int top = rect.y();
    const int right = rect.x() + rect.width();
    const int bottom = rect.y() + rect.height();
    DrawPushFrame(dc, left, top, right, bottom, palette(), pushed);

    const QString caption = text();
    QFont font = this->font();
    font.setStyleStrategy(QFont::NoAntialias);
    dc.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(caption) & 0xFFFF;

    const QImage glyph = glyphId ? ui::GlyphBitmap(glyphId) : QImage();
    const int gw = glyph.isNull() ? 0 : glyph.width();
    if (!glyph.isNull()) {
        const int gh = glyph.height();
        const int freeWidth = right - left - textWidth - gw;
        // With a caption, a third of the free width goes left of the picture: width 100, text 40
        // and picture 14 leave 46, so x is left + 15. The caption, centred in the 86 pixels after
        // gw, then starts at 37.
        const int x = caption.isEmpty() ? (right + left - gw) / 2 : left + static_cast<int>(freeWidth / 3.0 + 0.5);
        const int y = top + (bottom - top - gh) / 2;
        dc.drawImage(x, y, ui::MapGlyphColours(glyph, palette()));
    }
    dc.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    dc.drawText(QRect(left + gw, top, right - left - gw, bottom - top), Qt::AlignCenter | Qt::TextSingleLine, caption);
}

void CGlyphButton::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawItem(dc, rect(), isDown());
}
