/*
 * Saves a plot as a PNG, reads the file back through libpng and compares it pixel by pixel with a
 * MemoryDc that the same plot has rendered directly. The number of distinct colours decides which
 * rendering the file must equal: up to 256 it is the one with all curves in one pass, above that
 * the one drawn curve by curve. The last case takes the failing path, where a message sink
 * captures what the user would be told.
 */
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/results/PlotTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using plottest::MakeFr;
using plottest::MakeSpectrum;
using plottest::PlotTest;

struct Image {
    int colorType = -1;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// If the header cannot be read, colorType stays -1 and the sizes 0. If only the pixels fail, the
// sizes are set but rgb is empty, so ExpectSamePixels stops at its size check.
Image ReadPng(const std::string& path)
{
    Image img;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return img;
    // Must come before format is overwritten below: until then the field tells how the file stores
    // its pixels, afterwards only what libpng should convert them to.
    img.colorType = (image.format & PNG_FORMAT_FLAG_COLORMAP) ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    image.format = PNG_FORMAT_RGB;
    img.width = image.width;
    img.height = image.height;
    // PNG_IMAGE_SIZE depends on the format chosen above, here three bytes a pixel: 600 x 400 gives
    // 720000 bytes.
    img.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, img.rgb.data(), 0, nullptr))
        img.rgb.clear();
    return img;
}

int CountColours(const gdi::MemoryDc& dc)
{
    std::unordered_set<gdi::Colour> seen;
    for (int y = 0; y < dc.height(); ++y)
        for (int x = 0; x < dc.width(); ++x)
            seen.insert(dc.GetPixel(x, y));
    return static_cast<int>(seen.size());
}

// The assertions return from this helper only, so a mismatch ends the comparison at its first
// pixel while the calling test runs on.
void ExpectSamePixels(const Image& img, const gdi::MemoryDc& dc)
{
    ASSERT_EQ(img.width, static_cast<std::uint32_t>(dc.width()));
    ASSERT_EQ(img.height, static_cast<std::uint32_t>(dc.height()));
    ASSERT_EQ(img.rgb.size(), img.width * img.height * 3u);
    for (int y = 0; y < dc.height(); ++y)
        for (int x = 0; x < dc.width(); ++x) {
            const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
            ASSERT_EQ(gdi::Rgb(p[0], p[1], p[2]), dc.GetPixel(x, y)) << x << "," << y;
        }
}

class SpectrumPlotPng : public PlotTest {};

TEST_F(SpectrumPlotPng, SavedImageIsTheAntialiasedRenderingAtTheClientSize)
{
    testsupport::TempDir dir;
    auto s = MakeSpectrum(2, 16384, 44100, [](int r, int b) {
        return -100.0f + 30.0f * std::sin(b * 0.01f + r) - static_cast<float>(b % 13);
    });
    auto plot = MakePlot(600, 400);
    plot->SetSpectrumData(s.get());
    plot->SetLevelView(-150, 0);
    const std::string path = dir.file("spectrum.png");
    const GraphImageSize size = plot->SavePng(path.c_str(), true, true);
    EXPECT_EQ(size.width, 600);
    EXPECT_EQ(size.height, 400);
    gdi::MemoryDc expected(600, 400);
    plot->RenderPlot(expected, 32, true, false);
    // Guards the premise of this case: with more than 256 colours a palette could not hold the
    // rendering.
    ASSERT_LE(CountColours(expected), 256);
    const Image img = ReadPng(path);
    EXPECT_EQ(img.colorType, PNG_COLOR_TYPE_PALETTE);
    ExpectSamePixels(img, expected);
}

TEST_F(SpectrumPlotPng, TooManyColoursRenderAgainCurveByCurve)
{
    testsupport::TempDir dir;
    g_options.GraphColors[2] = static_cast<std::int32_t>(gdi::Rgb(40, 90, 250));
    g_options.GraphColors[3] = static_cast<std::int32_t>(gdi::Rgb(250, 120, 30));
    auto fr = MakeFr(5, 400, 20, 20000, 48000, [](int c, float f) {
        return -50.0f + 30.0f * std::sin(std::log(f) * (2.0f + c) + static_cast<float>(c));
    });
    auto plot = MakePlot();
    plot->SetFrData(fr.get());
    plot->SetLevelView(-100, 10);
    gdi::MemoryDc mixed(plot->ClientWidth(), plot->ClientHeight());
    plot->RenderPlot(mixed, 32, true, false);
    ASSERT_GT(CountColours(mixed), 256) << "the case needs mixed colours";

    const std::string path = dir.file("fr.png");
    const GraphImageSize size = plot->SavePng(path.c_str(), true, true);
    EXPECT_EQ(size.width, plot->ClientWidth());
    gdi::MemoryDc perCurve(plot->ClientWidth(), plot->ClientHeight());
    plot->RenderPlot(perCurve, 32, true, true);
    ExpectSamePixels(ReadPng(path), perCurve);
}

TEST_F(SpectrumPlotPng, UnwritablePathIsReportedAndGivesNoSize)
{
    testsupport::TempDir dir;
    LanguageTexts[302] = "Warning";
    LanguageTexts[328] = "Cannot save the PNG file";
    std::vector<std::string> messages;
    unsigned flags = 0;
    GlobalOptions::SetMessageSink([&](const char* text, const char* caption, unsigned f) {
        messages.push_back(std::string(caption) + ": " + text);
        flags = f;
        return IDOK;
    });
    auto plot = MakePlot();
    // The folder "missing" is never created, so the file cannot be opened; the last check makes
    // sure that saving did not create it either.
    const GraphImageSize size = plot->SavePng(dir.file("missing/graph.png").c_str(), true, true);
    // The sink refers to messages and flags on this stack frame, so it is removed before they go.
    GlobalOptions::SetMessageSink({});
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Warning: Cannot save the PNG file");
    EXPECT_EQ(flags, MB_ICONWARNING);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

}  // namespace
