// PNG export of the graph control: render off screen at the client's size, check the colours,
// render once more curve by curve when the first image has too many, and write the file.
#include <cmath>
#include <unordered_set>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "results/GraphExportProgress.h"
#include "results/PngWriter.h"
#include "results/RgbImage.h"
#include "results/SpectrumPlot.h"

namespace {

void ReadPixels(const gdi::MemoryDc& dc, RgbImage& image)
{
    image.Resize(static_cast<std::uint32_t>(dc.width()), dc.height());
    const std::uint8_t* bits = dc.bits();
    for (int y = 0; y < dc.height(); ++y)
        for (int x = 0; x < dc.width(); ++x) {
            float r, g, b;
            if (bits) {
                const std::uint8_t* p = bits + y * dc.stride() + x * 4;
                b = p[0];
                g = p[1];
                r = p[2];
            } else {
                const gdi::Colour c = dc.GetPixel(x, y);
                r = static_cast<float>(gdi::RedOf(c));
                g = static_cast<float>(gdi::GreenOf(c));
                b = static_cast<float>(gdi::BlueOf(c));
            }
            image.redRows[y][x] = r;
            image.greenRows[y][x] = g;
            image.blueRows[y][x] = b;
        }
}

// Distinct colours of the image after rounding, counted up to 257.
int CountColours(const RgbImage& image)
{
    std::unordered_set<std::uint32_t> seen;
    auto byte = [](float v) {
        const long n = std::lround(v);
        return static_cast<std::uint32_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
    };
    for (std::int32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            seen.insert(byte(image.redRows[y][x]) | (byte(image.greenRows[y][x]) << 8) |
                        (byte(image.blueRows[y][x]) << 16));
            if (seen.size() > 256)
                return 257;
        }
    return static_cast<int>(seen.size());
}

}  // namespace

GraphImageSize CSpectrumPlot::SavePng(const char* path, bool antialias, bool optimise,
                                      int paintBitsPerPixel)
{
    GraphExportProgress progress(host_ ? host_->Window() : nullptr, Text(265));
    partialRepaint = 0;
    RgbImage image(0, 0);
    for (int pass = 0; pass < 2; ++pass) {
        gdi::MemoryDc dc(clientWidth_, clientHeight_, paintBitsPerPixel);
        if (!dc.ok())
            break;
        RenderPlot(dc, paintBitsPerPixel, antialias, pass == 1);
        progress.SetText(Text(266));
        ReadPixels(dc, image);
        // A second rendering curve by curve avoids the mixed colours where curves cross; it is
        // written whatever its colour count.
        if (pass == 1 || CountColours(image) <= 256)
            break;
    }
    progress.SetText(Text(267));
    progress.SetPercent(40);
    const int result = image.width > 0 && image.height > 0
                           ? WritePng(path, image, optimise, 5, 0)
                           : kPngLibraryFailed;
    if (result != kPngWritten) {
        progress.Close();
        g_options.ReportError(Text(result == kPngNameTooLong ? kNameTooLongEntry : 328), Text(302), MB_ICONWARNING);
        return {};
    }
    progress.SetPercent(100);
    return {static_cast<std::int32_t>(image.width), image.height};
}
