/*
 * Tests the PNG export on two levels. The PngWriter tests write real files, read them back with
 * libpng and compare format and pixels, and also provoke failures to see which result comes back
 * and what stays on disk. The PngTrials tests replace the file with a scripted one, so the search
 * for the smallest encoding can be followed write by write with chosen sizes. In both, a trial is
 * a filter number from 0 to 5 together with a strategy of 0 or 1.
 */
#include "results/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// A PNG read back with libpng's read API, expanded to 8-bit RGB.
struct Decoded {
    // Becomes true only after the last row and the end of the file have been read, so a partly
    // read image never counts as decoded.
    bool ok = false;
    int bitDepth = 0;
    int colorType = -1;
    int paletteSize = 0;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Decoded Decode(const std::string& path)
{
    Decoded d;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, where the reader and the file are
    // released. A new Decoded is returned because locals changed after setjmp have no dependable
    // value once the jump has happened.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return Decoded{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    // Depth and type are read before the conversions below are requested, so they describe the
    // file itself and not the expanded pixels.
    d.bitDepth = png_get_bit_depth(png, info);
    d.colorType = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    // Without a palette the call returns 0 and the size is set to 0 explicitly.
    if (png_get_PLTE(png, info, &palette, &d.paletteSize) == 0)
        d.paletteSize = 0;
    png_set_palette_to_rgb(png);
    png_set_packing(png);
    png_read_update_info(png, info);
    // Three bytes per pixel hold for palette and plain RGB images, the two kinds the tests expect.
    // The row pointers below lead into this buffer, so it must not be resized after they are
    // taken.
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    std::vector<png_bytep> rows(d.height);
    for (std::uint32_t y = 0; y < d.height; ++y)
        rows[y] = d.rgb.data() + static_cast<std::size_t>(y) * d.width * 3;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    d.ok = true;
    return d;
}

// A 37 x 23 image whose pixel i has colour ColourOf(i mod count).
std::array<int, 3> ColourOf(int k)
{
    // Gives a different colour for each k below 1024: red repeats after 256 steps, but green then
    // rises by 60. k = 0 gives (0, 17, 0) and k = 256 gives (0, 77, 0).
    return {k % 256, (k / 256) * 60 + 17, (k * 7) % 256};
}

std::unique_ptr<RgbImage> ImageOfColours(int count)
{
    // 37 x 23 is 851 pixels, so exactly count colours appear for any count from 1 to 851; with 851
    // no two pixels are alike.
    auto image = std::make_unique<RgbImage>(37, 23);
    for (int y = 0; y < image->height; ++y)
        for (std::uint32_t x = 0; x < image->width; ++x) {
            const auto c = ColourOf(static_cast<int>((y * image->width + x) % count));
            image->redRows[y][x] = static_cast<float>(c[0]);
            image->greenRows[y][x] = static_cast<float>(c[1]);
            image->blueRows[y][x] = static_cast<float>(c[2]);
        }
    return image;
}

void ExpectPixelsEqual(const Decoded& d, const RgbImage& image)
{
    // The sizes are compared first because the pixel index below relies on them. A failed ASSERT
    // leaves only this function, not the test that called it.
    ASSERT_EQ(d.width, image.width);
    ASSERT_EQ(static_cast<std::int32_t>(d.height), image.height);
    for (int y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &d.rgb[(static_cast<std::size_t>(y) * d.width + x) * 3];
            ASSERT_EQ(p[0], static_cast<int>(image.redRows[y][x] + 0.5f)) << x << "," << y;
            ASSERT_EQ(p[1], static_cast<int>(image.greenRows[y][x] + 0.5f)) << x << "," << y;
            ASSERT_EQ(p[2], static_cast<int>(image.blueRows[y][x] + 0.5f)) << x << "," << y;
        }
}

TEST(PngWriter, ColourCountChoosesPaletteDepthOrRgb)
{
    testsupport::TempDir dir;
    const struct {
        int colours;
        int bitDepth;
        int colorType;
    } cases[] = {
        {1, 1, PNG_COLOR_TYPE_PALETTE},   {2, 1, PNG_COLOR_TYPE_PALETTE},
        {3, 2, PNG_COLOR_TYPE_PALETTE},   {4, 2, PNG_COLOR_TYPE_PALETTE},
        {5, 4, PNG_COLOR_TYPE_PALETTE},   {16, 4, PNG_COLOR_TYPE_PALETTE},
        {17, 8, PNG_COLOR_TYPE_PALETTE},  {256, 8, PNG_COLOR_TYPE_PALETTE},
        {257, 8, PNG_COLOR_TYPE_RGB},     {851, 8, PNG_COLOR_TYPE_RGB},
    };
    // The palette depth is the smallest of 1, 2, 4 and 8 bits that can number the colours: 4
    // colours fit in 2 bits, 5 need 4. With 257 no palette is possible and RGB is written.
    for (const auto& c : cases) {
        auto image = ImageOfColours(c.colours);
        const std::string path = dir.file("c" + std::to_string(c.colours) + ".png");
        ASSERT_EQ(WritePng(path.c_str(), *image, false, 5, 0), kPngWritten);
        const Decoded d = Decode(path);
        ASSERT_TRUE(d.ok) << c.colours;
        EXPECT_EQ(d.bitDepth, c.bitDepth) << c.colours;
        EXPECT_EQ(d.colorType, c.colorType) << c.colours;
        if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
            EXPECT_EQ(d.paletteSize, c.colours);
        }
        ExpectPixelsEqual(d, *image);
    }
}

TEST(PngWriter, ValuesAreRoundedAndClampedToBytes)
{
    testsupport::TempDir dir;
    RgbImage image(3, 1);
    // One line per pixel, as red, green and blue. 12.4 goes to 12, 12.6 to 13 and 254.5 to 255,
    // while -3 and 300 end at 0 and 255 instead of wrapping round.
    const float values[3][3] = {{12.4f, 12.6f, -3}, {300, 254.5f, 0.49f}, {128, 128, 128}};
    for (int x = 0; x < 3; ++x) {
        image.redRows[0][x] = values[x][0];
        image.greenRows[0][x] = values[x][1];
        image.blueRows[0][x] = values[x][2];
    }
    const std::string path = dir.file("r.png");
    ASSERT_EQ(WritePng(path.c_str(), image, false, 0, 0), kPngWritten);
    const Decoded d = Decode(path);
    ASSERT_TRUE(d.ok);
    const std::vector<std::uint8_t> expected = {12, 13, 0, 255, 255, 0, 128, 128, 128};
    EXPECT_EQ(d.rgb, expected);
}

TEST(PngWriter, OptimisedFileIsNoLargerThanAnySingleTrial)
{
    testsupport::TempDir dir;
    auto image = ImageOfColours(200);
    const std::string path = dir.file("o.png");
    std::vector<float> progress;
    ASSERT_EQ(WritePng(path.c_str(), *image, true, 0, 0, [&](float p) { progress.push_back(p); }),
              kPngWritten);
    const auto optimised = std::filesystem::file_size(path);
    ExpectPixelsEqual(Decode(path), *image);
    for (int k = 0; k < 12; ++k) {
        const std::string trial = dir.file("t" + std::to_string(k) + ".png");
        // k runs through the six filters with strategy 0 and then again with strategy 1, so k = 7
        // is filter 1 with strategy 1.
        ASSERT_EQ(WritePng(trial.c_str(), *image, false, k % 6, k / 6), kPngWritten);
        EXPECT_LE(optimised, std::filesystem::file_size(trial)) << k;
    }
    ASSERT_GE(progress.size(), 13u);
    // Progress counts in fourteenths, which fits twelve trials and at most two further writes. The
    // report at index k follows trial k, so index 12 stands at 1200 / 14, about 86 percent.
    EXPECT_FLOAT_EQ(progress[1], 100.0f / 14);
    EXPECT_FLOAT_EQ(progress[12], 1200.0f / 14);
}

TEST(PngWriter, FailuresGiveTheirResults)
{
    testsupport::TempDir dir;
    auto image = ImageOfColours(3);
    const std::string missing = dir.file("no-such-folder/x.png");
    EXPECT_EQ(WritePng(missing.c_str(), *image, false, 5, 0), kPngCannotCreate);
    EXPECT_EQ(WritePng(missing.c_str(), *image, true, 5, 0), kPngCannotCreate);

    RgbImage empty(0, 0);  // libpng refuses a 0 x 0 header
    EXPECT_EQ(WritePng(dir.file("e.png").c_str(), empty, false, 5, 0), kPngLibraryFailed);
    EXPECT_EQ(WritePng(dir.file("e.png").c_str(), empty, true, 5, 0), kPngLibraryFailed);

    // A device is not a file to replace: refused before anything is written.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(WritePng("/dev/full", *image, false, 5, 0), kPngCannotCreate);
    }

    // Writes that fail as on a full disk: under a file-size limit of 64 bytes (with the signal
    // ignored, as the program runs) every write of the image fails.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Only the soft limit is lowered. A process without privileges could not raise the hard limit
    // again, and the restore below would fail.
    const rlimit limit{64, previous.rlim_max};
    // By default this signal ends the process. When it is ignored, the write itself fails and the
    // error reaches libpng, so it has to be in place before the limit is.
    void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The results are kept and checked only after the limit is lifted, because a failing check
    // prints text, and that output could itself hit the limit if it goes to a file.
    const int plain = WritePng(dir.file("full.png").c_str(), *image, false, 5, 0);
    const int optimised = WritePng(dir.file("full.png").c_str(), *ImageOfColours(300), true, 5, 0);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(plain, kPngLibraryFailed);
    EXPECT_EQ(optimised, kPngLibraryFailed);
    EXPECT_FALSE(std::filesystem::exists(dir.file("full.png")));
}

// An export that fails (here libpng refuses the empty image) leaves the file it would have
// replaced as it was, and no temporary file beside it.
TEST(PngWriter, FailedExportKeepsTheFileItWouldReplace)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("graph.png");
    ASSERT_EQ(WritePng(path.c_str(), *ImageOfColours(3), false, 5, 0), kPngWritten);
    const auto before = std::filesystem::file_size(path);
    RgbImage empty(0, 0);
    // Both the plain and the optimising path must leave the old file in place, in size as well as
    // in pixels.
    for (const bool optimise : {false, true}) {
        EXPECT_EQ(WritePng(path.c_str(), empty, optimise, 5, 0), kPngLibraryFailed);
        ASSERT_EQ(std::filesystem::file_size(path), before);
        ExpectPixelsEqual(Decode(path), *ImageOfColours(3));
    }
    // Counts the folder's entries: the one file is graph.png, so a leftover temporary file would
    // make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

// A file whose size after each write is given per (filter, strategy); records the writes.
struct ScriptedFile {
    std::map<std::pair<int, int>, long long> sizes;
    std::map<std::pair<int, int>, int> results;  // absent: written
    std::vector<std::pair<int, int>> writes;
    std::size_t failFrom = 1000;  // writes from this index on fail
    long long current = 0;

    // Records the attempt before deciding its outcome, so failed writes appear in the list too.
    // With failFrom = 12 the first twelve succeed and the thirteenth fails, leaving current
    // unchanged.
    int Write(int f, int s)
    {
        writes.emplace_back(f, s);
        if (writes.size() > failFrom)
            return kPngLibraryFailed;
        const auto it = sizes.find({f, s});
        // A pair without a scripted size gets 5000, more than any size the tests set, so an
        // unplanned combination cannot win.
        current = it != sizes.end() ? it->second : 5000;
        const auto r = results.find({f, s});
        // The size has already been set, so a scripted failure can leave a small file behind, as a
        // broken write might.
        return r != results.end() ? r->second : kPngWritten;
    }
    int Run()
    {
        // The search sees the file only through these two calls: one writes, the other tells the
        // size after the latest write. The empty last argument means no progress reports.
        return RunPngTrials([this](int f, int s) { return Write(f, s); },
                            [this] { return current; }, {});
    }
    void SetTrials(const std::array<long long, 12>& trialSizes)
    {
        for (int k = 0; k < 12; ++k)
            sizes[{k % 6, k / 6}] = trialSizes[k];
    }
};

std::vector<std::pair<int, int>> TrialOrder()
{
    std::vector<std::pair<int, int>> order;
    for (int k = 0; k < 12; ++k)
        order.emplace_back(k % 6, k / 6);
    return order;
}

TEST(PngTrials, FiltersThenStrategiesAndTheBestSingleFilterCombinedWithTheSecond)
{
    ScriptedFile file;
    file.SetTrials({100, 90, 80, 95, 85, 88, 120, 120, 120, 120, 120, 120});
    // Filter 2 is the best at 80 and filter 4 the next at 85, so their libpng flags are combined.
    // At 70 the combination beats 80 and is already on disk, which makes it the thirteenth and
    // last write.
    file.sizes[{PNG_FILTER_UP | PNG_FILTER_PAETH, 0}] = 70;
    EXPECT_EQ(file.Run(), kPngWritten);
    auto expected = TrialOrder();
    expected.emplace_back(PNG_FILTER_UP | PNG_FILTER_PAETH, 0);  // kept: no further write
    EXPECT_EQ(file.writes, expected);
}

TEST(PngTrials, CombinationNotSmallerWritesTheBestTrialAgain)
{
    ScriptedFile file;
    file.SetTrials({100, 90, 80, 95, 85, 88, 120, 120, 120, 120, 120, 120});
    // Equal is not smaller: at 80 the combination loses to the trial, and since the file now holds
    // the combination, filter 2 has to be written again.
    file.sizes[{PNG_FILTER_UP | PNG_FILTER_PAETH, 0}] = 80;
    EXPECT_EQ(file.Run(), kPngWritten);
    auto expected = TrialOrder();
    expected.emplace_back(PNG_FILTER_UP | PNG_FILTER_PAETH, 0);
    expected.emplace_back(2, 0);
    EXPECT_EQ(file.writes, expected);
}

TEST(PngTrials, NoFilterOrAllFiltersAreWrittenAgainWithoutCombination)
{
    for (int best : {0, 5}) {
        ScriptedFile file;
        std::array<long long, 12> sizes;
        sizes.fill(500);
        // Index 6 is filter 0 with strategy 1 and index 11 is filter 5 with strategy 1. The latter
        // is also the last trial, yet it is still expected to be written once more.
        sizes[6 + best] = 100;  // strategy 1
        file.SetTrials(sizes);
        EXPECT_EQ(file.Run(), kPngWritten);
        auto expected = TrialOrder();
        expected.emplace_back(best, 1);
        EXPECT_EQ(file.writes, expected) << best;
    }
}

TEST(PngTrials, EarlierTrialWinsATieAndSecondFilterPrefersTheLowerNumber)
{
    ScriptedFile file;
    // Filter 3 reaches 90 with both strategies and the earlier one, strategy 0, is kept. Filters 1
    // and 4 tie at 200 for second place, so filter 1 is combined with 3; its 95 is worse than 90
    // and filter 3 is written again.
    file.SetTrials({300, 200, 250, 90, 200, 300, 300, 300, 300, 90, 300, 300});
    file.sizes[{PNG_FILTER_SUB | PNG_FILTER_AVG, 0}] = 95;
    EXPECT_EQ(file.Run(), kPngWritten);
    ASSERT_EQ(file.writes.size(), 14u);
    EXPECT_EQ(file.writes[12], std::make_pair(PNG_FILTER_SUB | PNG_FILTER_AVG, 0));
    EXPECT_EQ(file.writes[13], std::make_pair(3, 0));
}

TEST(PngTrials, FailedWritesNeverWin)
{
    ScriptedFile file;
    file.SetTrials({300, 10, 250, 90, 200, 300, 300, 300, 300, 300, 300, 300});
    // The 10 bytes of filter 1 would win on size alone. As that write failed, filter 3 is best at
    // 90 and filter 4 second at 200. Their combination fails as well, despite its 5 bytes, so
    // filter 3 is written last.
    file.results[{1, 0}] = kPngLibraryFailed;  // left a small, broken file
    file.sizes[{PNG_FILTER_AVG | PNG_FILTER_PAETH, 0}] = 5;
    file.results[{PNG_FILTER_AVG | PNG_FILTER_PAETH, 0}] = kPngLibraryFailed;
    EXPECT_EQ(file.Run(), kPngWritten);
    ASSERT_EQ(file.writes.size(), 14u);
    EXPECT_EQ(file.writes[12], std::make_pair(PNG_FILTER_AVG | PNG_FILTER_PAETH, 0));
    EXPECT_EQ(file.writes[13], std::make_pair(3, 0));
}

TEST(PngTrials, FailingFinalWriteIsReported)
{
    ScriptedFile file;
    file.SetTrials({100, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200});
    // All twelve trials succeed and filter 0 wins, which allows no combination. The next write is
    // the final one, and its failure must become the result although good trials came before it.
    file.failFrom = 12;
    EXPECT_EQ(file.Run(), kPngLibraryFailed);
    ASSERT_EQ(file.writes.size(), 13u);
    EXPECT_EQ(file.writes.back(), std::make_pair(0, 0));

    ScriptedFile none;  // every trial fails: all filters, default strategy, written once more
    none.failFrom = 0;
    EXPECT_EQ(none.Run(), kPngLibraryFailed);
    ASSERT_EQ(none.writes.size(), 13u);
    EXPECT_EQ(none.writes.back(), std::make_pair(5, 0));
}

}  // namespace
