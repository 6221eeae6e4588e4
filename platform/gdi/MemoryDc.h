#pragma once
// Memory device contexts for the graph drawing: a bitmap with the drawing operations the graph
// code expects (solid fills, 3-D rectangles, pens of a width, move/line, a clip rectangle, text
// in a font with alignment, copies between bitmaps, pixel read and write). Colours are
// 0x00BBGGRR integers. Text is drawn without anti-aliasing and shapes without smoothing, so a
// drawing uses only the colours it was given. Needs a QGuiApplication for text; the rest works
// without one. One context is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string_view>

namespace gdi {

using Colour = std::uint32_t;  // 0x00BBGGRR

constexpr Colour Rgb(int red, int green, int blue)
{
    return static_cast<Colour>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int RedOf(Colour c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }

// Fixed system colours: graphs render the same pixels on screen and off screen.
constexpr Colour kButtonFace = Rgb(240, 240, 240);
constexpr Colour kButtonShadow = Rgb(160, 160, 160);
constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kBlack = Rgb(0, 0, 0);

// Rectangle in pixels; right and bottom are outside it.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Text alignment: one horizontal and one vertical flag, as the classic text-align values.
enum TextAlign : unsigned {
    kAlignLeft = 0,
    kAlignTop = 0,
    kAlignCenter = 6,
    kAlignBaseline = 24,
};

// A font of the one family that stands for every font the design names. height is the cell
// height in pixels (the classic positive font height), weight 400 normal, 700 bold.
struct FontSpec {
    int height = 8;
    int weight = 400;
};

class MemoryDc {
public:
    // A bitmap of width x height pixels with 32 or 16 bits per pixel, black. ok() is false when
    // the bitmap cannot be allocated (a size of 0 or one beyond the memory at hand).
    MemoryDc(int width, int height, int bitsPerPixel = 32);
    ~MemoryDc();
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    bool ok() const;
    int width() const;
    int height() const;
    int bitsPerPixel() const;

    // With 32 bits per pixel: the pixels, rows top down, 4 bytes each (blue, green, red, unused),
    // stride() bytes per row; valid for the object's lifetime. Null with 16 bits per pixel.
    std::uint8_t* bits();
    const std::uint8_t* bits() const;
    int stride() const;

    // Solid fills; the clip rectangle applies. A negative size extends left or up.
    void FillSolidRect(int x, int y, int cx, int cy, Colour colour);
    void FillRect(const Rect& r, Colour colour) { FillSolidRect(r.left, r.top, r.Width(), r.Height(), colour); }
    // The outline of a cx x cy rectangle at (x, y): top and left edges in one colour, bottom and
    // right edges in the other.
    void Draw3dRect(int x, int y, int cx, int cy, Colour topLeft, Colour bottomRight);

    // Lines with the selected pen: a pen of width 1 leaves out the end point of each line, a
    // wider pen draws round ends and joins. The clip rectangle applies.
    void SelectPen(int width, Colour colour);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);

    // Drawing is clipped to r (and to the bitmap); ClearClip lifts it.
    void SetClipRect(const Rect& r);
    void ClearClip();

    // Text with a transparent background at the reference point (x, y) given by the alignment.
    void SelectFont(const FontSpec& font);
    void SetTextColor(Colour colour);
    void SetTextAlign(unsigned align);
    void TextOut(int x, int y, std::string_view utf8);
    Colour GetTextColor() const;
    unsigned GetTextAlign() const;
    FontSpec GetFont() const;

    // Copies cx x cy pixels of src from (srcX, srcY) to (x, y); the clip rectangle applies.
    void BitBlt(int x, int y, int cx, int cy, const MemoryDc& src, int srcX, int srcY);

    // A pixel outside the bitmap reads as black and is not written.
    Colour GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Colour colour);

    // The toolkit image behind the context (for the window code that shows it).
    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace gdi
