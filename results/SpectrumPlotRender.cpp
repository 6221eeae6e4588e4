// Rendering of the graph control: the whole client, with the curves drawn either directly or
// anti-aliased through an image of four times the resolution (optionally one pass per curve, and
// with a mask that keeps only the upper outline of filled spectra).
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "results/SpectrumPlot.h"

namespace {

constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;

// Pixels of the 32-bit image are 0xFFRRGGBB words; this keeps the colour.

struct Offset {
    int dx, dy;
};

// The half disc above a pixel: -5 <= dy <= 0 and dx^2 + dy^2 <= 26, top rows first (they fail
// most often on outlines).
const std::vector<Offset>& HalfDisc()
{
    static const std::vector<Offset> offsets = [] {
        std::vector<Offset> v;
        for (int dy = -5; dy <= 0; ++dy)
            for (int dx = -5; dx <= 5; ++dx)
                if (dx * dx + dy * dy <= 26)
                    v.push_back({dx, dy});
        return v;
    }();
    return offsets;
}

// The tops mask over the 32-bit 4x image: flags pixels that lie inside a filled area, below its
// upper outline, and then paints them with the pass background, so that they count as
// background in the reduction.
class TopsMask {
public:
    TopsMask(gdi::MemoryDc& image, std::uint32_t backgroundRgb)
        : bits_(image.bits()), stride_(image.stride() / 4), width_(image.width()),
          height_(image.height()), background_(backgroundRgb),
          flags_(static_cast<std::size_t>(width_) * height_, 0)
    {
    }

    // One scan over image columns x0..x1 and rows y0..y1 (inclusive), row by row, testing the
    // offsets whose dx satisfies the filter (-1: dx <= 0, 0: all, 1: dx >= 0).
    void Scan(int x0, int x1, int y0, int y1, int dxFilter)
    {
        std::vector<std::ptrdiff_t> offsets;
        int reachLeft = 0, reachRight = 0;
        for (const Offset& o : HalfDisc())
            if (dxFilter == 0 || (dxFilter > 0 && o.dx >= 0) || (dxFilter < 0 && o.dx <= 0)) {
                offsets.push_back(static_cast<std::ptrdiff_t>(o.dy) * stride_ + o.dx);
                reachLeft = std::max(reachLeft, -o.dx);
                reachRight = std::max(reachRight, o.dx);
            }
        x0 = std::max(x0, reachLeft);
        x1 = std::min(x1, width_ - 1 - reachRight);
        y0 = std::max(y0, 5);
        y1 = std::min(y1, height_ - 1);
        for (int y = y0; y <= y1; ++y) {
            const std::uint32_t* row = Row(y);
            const std::uint8_t* flagRow = &flags_[static_cast<std::size_t>(y) * width_];
            for (int x = x0; x <= x1; ++x) {
                const std::uint32_t c = row[x] & kRgbMask;
                if (c == background_ || flagRow[x])
                    continue;
                if (Uniform(row + x, c, offsets))
                    FlagRun(x, y, c);
            }
        }
    }

    // Paints every flagged pixel with the background.
    void Apply()
    {
        for (int y = 0; y < height_; ++y) {
            std::uint32_t* row = Row(y);
            const std::uint8_t* flagRow = &flags_[static_cast<std::size_t>(y) * width_];
            for (int x = 0; x < width_; ++x)
                if (flagRow[x])
                    row[x] = 0xFF000000u | background_;
        }
    }

private:
    std::uint32_t* Row(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(bits_) + static_cast<std::ptrdiff_t>(y) * stride_;
    }
    static bool Uniform(const std::uint32_t* p, std::uint32_t c, const std::vector<std::ptrdiff_t>& offsets)
    {
        for (const std::ptrdiff_t o : offsets)
            if ((p[o] & kRgbMask) != c)
                return false;
        return true;
    }
    // Flags the pixel and those below it down to the last row of the same colour.
    void FlagRun(int x, int y, std::uint32_t c)
    {
        for (int yy = y; yy < height_ && (Row(yy)[x] & kRgbMask) == c; ++yy)
            flags_[static_cast<std::size_t>(yy) * width_ + x] = 1;
    }

    std::uint8_t* bits_;
    int stride_, width_, height_;
    std::uint32_t background_;
    std::vector<std::uint8_t> flags_;
};

// Channel sums of a 4 x 4 block of the 32-bit image: red and blue in two 16-bit lanes, green
// apart. Returns false when all 16 pixels are the background.
bool SumBlock(const std::uint8_t* bits, int stride, int x, int y, std::uint32_t backgroundRgb,
              int sum[3])
{
    std::uint32_t redBlue = 0, green = 0, differs = 0;
    for (int j = 0; j < 4; ++j) {
        const auto* p = reinterpret_cast<const std::uint32_t*>(bits + static_cast<std::ptrdiff_t>(y + j) * stride) + x;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t v = p[i] & kRgbMask;
            differs |= v ^ backgroundRgb;
            redBlue += v & 0x00FF00FFu;
            green += (v >> 8) & 0xFFu;
        }
    }
    sum[0] = static_cast<int>(redBlue >> 16);
    sum[1] = static_cast<int>(green);
    sum[2] = static_cast<int>(redBlue & 0xFFFFu);
    return differs != 0;
}

double Luminance(int r, int g, int b)
{
    return 0.3 * r + 0.59 * g + 0.11 * b;
}

}  // namespace

void CSpectrumPlot::RenderPlot(gdi::MemoryDc& dc, int paintBitsPerPixel, bool antialias,
                               bool perCurve)
{
    if (topsMode && antialias)
        perCurve = true;
    if (!partialRepaint) {
        // The button face darkened to 90 %.
        const int face = invertedColors ? 229 : gdi::RedOf(gdi::kButtonFace) * 9 / 10;
        dc.FillSolidRect(0, 0, dc.width(), dc.height(), gdi::Rgb(face, face, face));
    }
    DrawFrameAndGrid(dc);
    if (antialias)
        RenderAntialiased(dc, paintBitsPerPixel, perCurve);
    else
        DrawCurvesPlain(dc);
    if (logoBitmapId != 0)
        DrawLogo(dc);
}

void CSpectrumPlot::DrawCurvesPlain(gdi::MemoryDc& dc)
{
    if (spectrum)
        DrawSpectrum(dc, false, -1);
    else if (frData)
        DrawFrCurves(dc, false, -1);
}

void CSpectrumPlot::DrawLogo(gdi::MemoryDc& dc)
{
    const gdi::FontSpec font = dc.GetFont();
    const gdi::Colour colour = dc.GetTextColor();
    const unsigned align = dc.GetTextAlign();
    dc.SelectFont({9, 700});
    dc.SetTextColor(gdi::Rgb(128, 128, 128));
    dc.SetTextAlign(gdi::kAlignLeft | gdi::kAlignTop);
    dc.TextOut(plotRect.left + 10, plotRect.top + 10, "Quon6");
    dc.SelectFont(font);
    dc.SetTextColor(colour);
    dc.SetTextAlign(align);
}

void CSpectrumPlot::RenderAntialiased(gdi::MemoryDc& dc, int paintBitsPerPixel, bool perCurve)
{
    const gdi::Rect& r = plotRect;
    const int w = r.Width(), h = r.Height();
    gdi::MemoryDc image(4 * r.right + 20, 4 * r.bottom + 20, paintBitsPerPixel);
    if (!image.ok()) {
        g_options.ReportError(Text(327), Text(302), MB_ICONWARNING);
        DrawCurvesPlain(dc);
        return;
    }
    const int n = spectrum ? spectrum->rowCount : (frData ? frData->curveCount : 0);
    const int passes = perCurve ? n : 1;
    const bool white = invertedColors != 0;
    const gdi::Colour background = white ? gdi::kWhite : gdi::kBlack;
    const bool direct = image.bits() != nullptr;

    for (int k = 0; k < passes; ++k) {
        image.FillSolidRect(0, 0, 4 * w + 15, 4 * h + 15, background);
        if (spectrum)
            DrawSpectrum(image, true, perCurve ? k : -1);
        else if (frData)
            DrawFrCurves(image, true, perCurve ? k : -1);

        const std::uint32_t backgroundRgb = white ? kRgbMask : 0u;
        if (direct && topsMode) {
            TopsMask mask(image, backgroundRgb);
            const int l = r.left, t = r.top;
            mask.Scan(l + 5, l + 4 * w - 2, t + 5, t + 4 * h + 3, 0);
            mask.Scan(l + 0, l + 4, t + 5, t + 4 * h + 3, 1);
            mask.Scan(l + 4 * w - 1, l + 4 * w + 3, t + 5, t + 4 * h, -1);
            mask.Apply();
        }

        for (int y = 0; y <= 4 * h; y += 4)
            for (int x = 0; x <= 4 * w; x += 4) {
                int sum[3] = {0, 0, 0};
                if (direct) {
                    if (!SumBlock(image.bits(), image.stride(), r.left + x, r.top + y, backgroundRgb, sum))
                        continue;
                } else {
                    for (int j = 0; j < 4; ++j)
                        for (int i = 0; i < 4; ++i) {
                            const gdi::Colour c = image.GetPixel(r.left + x + i, r.top + y + j);
                            sum[0] += gdi::RedOf(c);
                            sum[1] += gdi::GreenOf(c);
                            sum[2] += gdi::BlueOf(c);
                        }
                }
                std::array<int, 3> avg;
                for (int c = 0; c < 3; ++c)
                    avg[c] = std::min(255, static_cast<int>(sum[c] * 0.0625 + 0.5));
                if (white ? (avg[0] >= 230 && avg[1] >= 230 && avg[2] >= 230)
                          : (avg[0] + avg[1] + avg[2] <= 50))
                    continue;
                const int tx = r.left + x / 4, ty = r.top + y / 4;
                if (perCurve) {
                    const gdi::Colour old = dc.GetPixel(tx, ty);
                    const double oldLum = Luminance(gdi::RedOf(old), gdi::GreenOf(old), gdi::BlueOf(old));
                    const double newLum = Luminance(avg[0], avg[1], avg[2]);
                    if (!white && avg[0] < 128 && avg[1] < 128 && avg[2] < 128 && oldLum > newLum)
                        continue;
                    if (white && avg[0] > 128 && avg[1] > 128 && avg[2] > 128 && oldLum < newLum)
                        continue;
                }
                dc.SetPixel(tx, ty, gdi::Rgb(avg[0], avg[1], avg[2]));
            }
    }
}
