#pragma once
// CGlyphButton: the push button with a picture (glyph) and an optional caption used as tool
// button by the graph and results windows. Dialog templates create one for every owner-drawn
// button; the owner sets glyphId (0: no picture). The button draws itself; clicks and tooltips
// are those of the push button.
#include <QPushButton>

class CGlyphButton : public QPushButton {
public:
    explicit CGlyphButton(QWidget* parent = nullptr);

    // Resource number of the glyph bitmap (ui::GlyphBitmap); 0 draws none. A change shows at
    // the next repaint.
    int glyphId = 0;
    void SetGlyph(int id)
    {
        glyphId = id;
        update();
    }

    // Paints the button into dc over rect: frame (pushed in when pushed), glyph, caption.
    void DrawItem(QPainter& dc, const QRect& rect, bool pushed) const;

protected:
    void paintEvent(QPaintEvent* e) override;
};
