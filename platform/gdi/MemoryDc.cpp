/*
 * Draws into an in-memory QImage by two routes. With 32 bits per pixel, fills and pixel access
 * write the image memory directly; lines, text, copies and 16-bit fills go through a QPainter
 * opened on first use. Pen, clip and font are kept in Impl and passed on only if the painter
 * exists; opening it applies the stored values, so they may be selected before or after the first
 * drawing call. A context whose bitmap could not be made has a null image, and drawing on it does
 * nothing.
 */
#include "platform/gdi/MemoryDc.h"

#include <QFont>
#include <QFontMetrics>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cassert>

#include "platform/gdi/MemoryDcImpl.h"

namespace gdi {
namespace {

constexpr int kMaxSide = 32767;
// The area limit is needed besides the side limit: 16384 x 16384 is exactly this count and passes,
// while 20000 x 20000 is refused although both sides are allowed.
constexpr long long kMaxPixels = 1LL << 28;

// 0x00BBGGRR to the 0xFFRRGGBB word of a 32-bit pixel, and back.
std::uint32_t ToPixel(Colour c)
{
    // Red and blue change places and the top byte is set, as QImage's RGB32 format expects:
    // Rgb(255, 128, 0) is 0x000080FF and becomes 0xFFFF8000.
    return 0xFF000000u | (static_cast<std::uint32_t>(RedOf(c)) << 16) |
           (static_cast<std::uint32_t>(GreenOf(c)) << 8) | static_cast<std::uint32_t>(BlueOf(c));
}

Colour FromPixel(std::uint32_t p)
{
    return Rgb(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
               static_cast<int>(p & 0xFF));
}

}  // namespace

QFont ToQFont(const FontSpec& spec)
{
    // DejaVu Sans is 1.164 em from ascender to descender: a cell of h pixels holds an em of
    // h / 1.164 pixels.
    QFont font(QStringLiteral("DejaVu Sans"));
    // Rounds to the nearest pixel: height 16 gives 13.7 and so 14. The lower bound of 1 is there
    // because Qt does not accept a pixel size of 0 or less.
    font.setPixelSize(std::max(1, static_cast<int>(spec.height / 1.164 + 0.5)));
    font.setWeight(spec.weight >= 600 ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    return font;
}

QPainter& MemoryDc::Impl::Painter()
{
    // The Apply calls do nothing without a painter, so they must follow its creation. Callers make
    // sure that the image is not null before they come here.
    if (!painter) {
        painter = std::make_unique<QPainter>(&image);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setRenderHint(QPainter::TextAntialiasing, false);
        painter->setBackgroundMode(Qt::TransparentMode);
        ApplyPen();
        ApplyClip();
        ApplyFont();
    }
    return *painter;
}

void MemoryDc::Impl::ApplyPen()
{
    if (!painter)
        return;
    QPen pen(ToQColor(penColour));
    pen.setWidth(std::max(1, penWidth));
    if (penWidth <= 1) {
        // One-pixel lines leave out their end point.
        pen.setCapStyle(Qt::FlatCap);
    } else {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    painter->setPen(pen);
}

void MemoryDc::Impl::ApplyClip()
{
    if (!painter)
        return;
    // A reversed rectangle becomes an empty clip instead of one with a negative size.
    if (clipped)
        painter->setClipRect(QRect(clip.left, clip.top, std::max(0, clip.Width()),
                                   std::max(0, clip.Height())));
    else
        painter->setClipping(false);
}

void MemoryDc::Impl::ApplyFont()
{
    if (painter)
        painter->setFont(ToQFont(font));
}

MemoryDc::MemoryDc(int width, int height, int bitsPerPixel) : impl_(std::make_unique<Impl>())
{
    assert(bitsPerPixel == 32 || bitsPerPixel == 16);
    impl_->bitsPerPixel = bitsPerPixel;
    // Bitmaps beyond 32767 pixels a side or 1 GiB are refused, as a display driver would.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels)
        return;
    impl_->image = QImage(width, height,
                          bitsPerPixel == 32 ? QImage::Format_RGB32 : QImage::Format_RGB16);
    if (impl_->image.isNull())
        return;
    // A new QImage holds uninitialised memory.
    impl_->image.fill(Qt::black);
    if (bitsPerPixel == 32) {
        // A non-null data pointer is what selects the direct route in the fill and pixel methods;
        // with 16 bits it stays null and they go through Qt.
        impl_->data = impl_->image.bits();
        impl_->stride = static_cast<int>(impl_->image.bytesPerLine());
    }
}

MemoryDc::~MemoryDc()
{
    // The painter must let go of the image before the image is destroyed. Impl declares painter
    // after image, so member destruction keeps the same order.
    if (impl_->painter)
        impl_->painter->end();
}

bool MemoryDc::ok() const { return !impl_->image.isNull(); }
int MemoryDc::width() const { return impl_->image.width(); }
int MemoryDc::height() const { return impl_->image.height(); }
int MemoryDc::bitsPerPixel() const { return impl_->bitsPerPixel; }
std::uint8_t* MemoryDc::bits() { return impl_->data; }
const std::uint8_t* MemoryDc::bits() const { return impl_->data; }
int MemoryDc::stride() const { return impl_->stride; }

void MemoryDc::FillSolidRect(int x, int y, int cx, int cy, Colour colour)
{
    // x = 10 with cx = -3 becomes x = 7 with cx = 3, covering columns 7 to 9.
    if (cx < 0) {
        x += cx;
        cx = -cx;
    }
    if (cy < 0) {
        y += cy;
        cy = -cy;
    }
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + cx, width()), y1 = std::min(y + cy, height());
    // The direct route bypasses the painter's clip, so the clip rectangle is applied here by hand.
    if (impl_->clipped) {
        x0 = std::max(x0, impl_->clip.left);
        y0 = std::max(y0, impl_->clip.top);
        x1 = std::min(x1, impl_->clip.right);
        y1 = std::min(y1, impl_->clip.bottom);
    }
    if (x0 >= x1 || y0 >= y1)
        return;
    if (impl_->data) {
        const std::uint32_t p = ToPixel(colour);
        for (int row = y0; row < y1; ++row) {
            auto* line = reinterpret_cast<std::uint32_t*>(impl_->data + row * impl_->stride);
            std::fill(line + x0, line + x1, p);
        }
        return;
    }
    impl_->Painter().fillRect(QRect(x0, y0, x1 - x0, y1 - y0), ToQColor(colour));
}

void MemoryDc::Draw3dRect(int x, int y, int cx, int cy, Colour topLeft, Colour bottomRight)
{
    // For a 10 x 6 rectangle at (0, 0) the top edge covers columns 0 to 8 and the left edge rows 0
    // to 4. The negative sizes below put the other edges in column 9 and row 5, so the top right
    // and bottom left corners take the bottomRight colour.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx, y, -1, cy, bottomRight);
    FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

void MemoryDc::SelectPen(int width, Colour colour)
{
    impl_->penWidth = width;
    impl_->penColour = colour;
    impl_->ApplyPen();
}

void MemoryDc::MoveTo(int x, int y)
{
    impl_->position = QPoint(x, y);
}

void MemoryDc::LineTo(int x, int y)
{
    const QPoint to(x, y);
    if (ok() && impl_->penWidth <= 1) {
        // A line to the current position would consist only of its left-out end point, so nothing
        // is drawn; a wide pen leaves a dot instead.
        if (to != impl_->position)
            impl_->Painter().drawLine(impl_->position, to);
    } else if (ok()) {
        // Wide pens are stroked around the pixel centres, so that they lie symmetrically.
        const QPointF centre(0.5, 0.5);
        if (to != impl_->position)
            impl_->Painter().drawLine(QPointF(impl_->position) + centre, QPointF(to) + centre);
        else
            impl_->Painter().drawPoint(QPointF(to) + centre);
    }
    // The position moves even when nothing was drawn, so the next line starts from here.
    impl_->position = to;
}

void MemoryDc::SetClipRect(const Rect& r)
{
    impl_->clip = r;
    impl_->clipped = true;
    impl_->ApplyClip();
}

void MemoryDc::ClearClip()
{
    impl_->clipped = false;
    impl_->ApplyClip();
}

void MemoryDc::SelectFont(const FontSpec& font)
{
    impl_->font = font;
    impl_->ApplyFont();
}

void MemoryDc::SetTextColor(Colour colour) { impl_->textColour = colour; }
void MemoryDc::SetTextAlign(unsigned align) { impl_->align = align; }
Colour MemoryDc::GetTextColor() const { return impl_->textColour; }
unsigned MemoryDc::GetTextAlign() const { return impl_->align; }
FontSpec MemoryDc::GetFont() const { return impl_->font; }

void MemoryDc::TextOut(int x, int y, std::string_view utf8)
{
    if (!ok() || utf8.empty())
        return;
    QPainter& p = impl_->Painter();
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Measured with the painter's own font, which Painter() has already set to the selected one.
    const QFontMetrics metrics(p.font());
    const int width = metrics.horizontalAdvance(text);
    // The horizontal flags lie in bits 2 and 4 and the baseline flag in bits 8 and 16, so center
    // with baseline, 30, splits cleanly into 6 and 24.
    const unsigned horizontal = impl_->align & 6u;
    if (horizontal == kAlignCenter)
        x -= width / 2;
    else if (horizontal == 2u)  // right
        x -= width;
    // drawText places text by its baseline, so a top reference is moved down by the ascent. Both
    // baseline bits must be set; either one alone counts as top.
    const int baseline = (impl_->align & kAlignBaseline) == kAlignBaseline ? y : y + metrics.ascent();
    p.setPen(ToQColor(impl_->textColour));
    p.drawText(QPoint(x, baseline), text);
    // Text and lines share the painter's one pen, so the line pen is put back after the text
    // colour was used.
    impl_->ApplyPen();
}

void MemoryDc::BitBlt(int x, int y, int cx, int cy, const MemoryDc& src, int srcX, int srcY)
{
    // Qt takes a source size of 0 or less to mean the rest of the image, so empty copies must stop
    // here.
    if (!ok() || !src.ok() || cx <= 0 || cy <= 0)
        return;
    impl_->Painter().drawImage(QPoint(x, y), src.impl_->image, QRect(srcX, srcY, cx, cy));
}

Colour MemoryDc::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return kBlack;
    if (impl_->data)
        return FromPixel(reinterpret_cast<const std::uint32_t*>(impl_->data + y * impl_->stride)[x]);
    // 16-bit pixels hold fewer bits per channel, so a colour may read back slightly different from
    // the one written.
    return FromPixel(impl_->image.pixel(x, y));
}

void MemoryDc::SetPixel(int x, int y, Colour colour)
{
    // Only the bitmap's bounds are checked: the clip rectangle does not apply to single pixels,
    // unlike fills.
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return;
    if (impl_->data)
        reinterpret_cast<std::uint32_t*>(impl_->data + y * impl_->stride)[x] = ToPixel(colour);
    else
        impl_->image.setPixel(x, y, ToPixel(colour));
}

}  // namespace gdi
