/*
 * Draws into small in-memory bitmaps and checks the result pixel by pixel. Most tests reduce the
 * picture to the bounding box of its non-black pixels or to the set of colours it contains, so
 * they rely on a new bitmap being black. The box shows where something was drawn, and the colour
 * set shows that no blended edge colours appeared. Rectangles are half-open throughout: right and
 * bottom lie one past the last pixel.
 */
#include "platform/gdi/MemoryDc.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using gdi::Colour;
using gdi::MemoryDc;
using gdi::Rgb;

constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kGreen = Rgb(0, 200, 0);
constexpr Colour kBlue = Rgb(10, 20, 250);

// Bounding box of the pixels that differ from black; left = INT_MAX when none.
gdi::Rect InkBox(const MemoryDc& dc)
{
    // The box starts inside out, so the first differing pixel sets all four sides. If nothing was
    // drawn, left stays greater than right, which the text test uses to detect missing output.
    gdi::Rect box{1 << 30, 1 << 30, -1, -1};
    for (int y = 0; y < dc.height(); ++y)
        for (int x = 0; x < dc.width(); ++x)
            if (dc.GetPixel(x, y) != gdi::kBlack) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                // One past the pixel, so right - left is the width: a single pixel at x = 3 gives
                // 3 and 4.
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

std::set<Colour> ColoursOf(const MemoryDc& dc)
{
    std::set<Colour> colours;
    for (int y = 0; y < dc.height(); ++y)
        for (int x = 0; x < dc.width(); ++x)
            colours.insert(dc.GetPixel(x, y));
    return colours;
}

TEST(MemoryDc, StartsBlackAndKeepsPixelsAsBlueGreenRedBytes)
{
    MemoryDc dc(7, 5);
    ASSERT_TRUE(dc.ok());
    EXPECT_EQ(dc.bitsPerPixel(), 32);
    EXPECT_EQ(dc.GetPixel(3, 3), gdi::kBlack);
    dc.SetPixel(2, 3, kBlue);
    // The stride is in bytes and rows are counted from the top, so pixel (2, 3) starts 8 bytes
    // into the fourth row.
    const std::uint8_t* p = dc.bits() + 3 * dc.stride() + 2 * 4;
    EXPECT_EQ(p[0], 250);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(dc.GetPixel(2, 3), kBlue);
    dc.SetPixel(-1, 0, kRed);  // outside: ignored
    EXPECT_EQ(dc.GetPixel(-1, 0), gdi::kBlack);
}

TEST(MemoryDc, EmptyOrImpossibleSizesAreNotOk)
{
    EXPECT_FALSE(MemoryDc(0, 10).ok());
    EXPECT_FALSE(MemoryDc(10, -1).ok());
    // At 4 bytes a pixel this would take 2^42 bytes.
    EXPECT_FALSE(MemoryDc(1 << 20, 1 << 20).ok());
    // This would need just 1,600,000 bytes at 32 bits a pixel, so it is the length of the side
    // that must be refused, not the memory.
    EXPECT_FALSE(MemoryDc(40000, 10).ok());
}

TEST(MemoryDc, SixteenBitContextHasNoBitsButReadsAndWritesPixels)
{
    MemoryDc dc(8, 8, 16);
    ASSERT_TRUE(dc.ok());
    EXPECT_EQ(dc.bits(), nullptr);
    // Red and white have channels of 0 or 255, which survive the reduction to 16 bits. A colour
    // with values in between, such as kBlue, might not read back equal.
    dc.FillSolidRect(1, 1, 2, 2, kRed);
    EXPECT_EQ(dc.GetPixel(1, 1), kRed);
    EXPECT_EQ(dc.GetPixel(3, 3), gdi::kBlack);
    dc.SetPixel(5, 5, gdi::kWhite);
    EXPECT_EQ(dc.GetPixel(5, 5), gdi::kWhite);
}

TEST(MemoryDc, FillsHonourNegativeSizesAndTheClipRectangle)
{
    MemoryDc dc(10, 10);
    dc.FillSolidRect(5, 5, -2, -3, kRed);  // covers x 3..4, y 2..4
    EXPECT_EQ(InkBox(dc).left, 3);
    EXPECT_EQ(InkBox(dc).right, 5);
    EXPECT_EQ(InkBox(dc).top, 2);
    EXPECT_EQ(InkBox(dc).bottom, 5);

    MemoryDc clipped(10, 10);
    clipped.SetClipRect({2, 2, 6, 4});
    clipped.FillSolidRect(0, 0, 10, 10, kGreen);
    const gdi::Rect box = InkBox(clipped);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(box.right, 6);
    EXPECT_EQ(box.bottom, 4);
    // Without this the next fill at (9, 9) would fall outside the clip rectangle and draw nothing.
    clipped.ClearClip();
    clipped.FillSolidRect(9, 9, 5, 5, kGreen);  // cut by the bitmap
    EXPECT_EQ(clipped.GetPixel(9, 9), kGreen);
}

TEST(MemoryDc, ThreeDRectangleHasLightAndDarkEdges)
{
    // 5 x 4 at (1, 1): top row y = 1 for x 1..4, left column x = 1 for y 1..3 in the first
    // colour; right column x = 5 for y 1..4 and bottom row y = 4 for x 1..5 in the second.
    MemoryDc dc(8, 8);
    dc.Draw3dRect(1, 1, 5, 4, kRed, kGreen);
    const char* expected[] = {
        "........",
        ".RRRRG..",
        ".R...G..",
        ".R...G..",
        ".GGGGG..",
        "........",
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const Colour c = dc.GetPixel(x, y);
            // A pixel of an unexpected colour becomes '?', which matches nothing in the picture
            // and so fails at its coordinates.
            const char got = c == kRed ? 'R' : c == kGreen ? 'G' : c == gdi::kBlack ? '.' : '?';
            EXPECT_EQ(got, expected[y][x]) << "at " << x << "," << y;
        }
}

TEST(MemoryDc, ThinLinesLeaveOutTheirEndPoint)
{
    MemoryDc dc(12, 6);
    dc.SelectPen(1, kRed);
    dc.MoveTo(1, 2);
    dc.LineTo(9, 2);
    // The line from x = 1 to x = 9 paints x 1 to 8.
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(dc.GetPixel(x, 2), (x >= 1 && x < 9) ? kRed : gdi::kBlack) << x;
    EXPECT_EQ(ColoursOf(dc), (std::set<Colour>{gdi::kBlack, kRed}));
}

TEST(MemoryDc, WideLinesAreRoundAndUseOnlyTheirColour)
{
    MemoryDc dc(40, 20);
    dc.SelectPen(5, kBlue);
    dc.MoveTo(10, 10);
    dc.LineTo(30, 10);
    const gdi::Rect box = InkBox(dc);
    // Width 5 centred on y = 10; round ends reach 2 pixels past each end point.
    EXPECT_EQ(box.top, 8);
    EXPECT_EQ(box.bottom, 13);
    EXPECT_EQ(box.left, 8);
    // The last painted column is 30 + 2 = 32, and right is one past it.
    EXPECT_EQ(box.right, 33);
    // Round: the corners of the end caps stay empty.
    EXPECT_EQ(dc.GetPixel(box.left, box.top), gdi::kBlack);
    EXPECT_EQ(ColoursOf(dc), (std::set<Colour>{gdi::kBlack, kBlue}));
}

TEST(MemoryDc, LinesAreClipped)
{
    MemoryDc dc(20, 20);
    dc.SetClipRect({5, 0, 10, 20});
    dc.SelectPen(3, kRed);
    dc.MoveTo(0, 10);
    dc.LineTo(19, 10);
    // The line runs from x = 0 to 19 but may leave ink in columns 5 to 9 alone.
    const gdi::Rect box = InkBox(dc);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 10);
}

struct AlignCase {
    unsigned align;
    bool centred;
    bool top;
};

TEST(MemoryDc, TextIsAlignedAndDrawnWithoutSmoothing)
{
    const AlignCase cases[] = {
        {gdi::kAlignLeft | gdi::kAlignTop, false, true},
        {gdi::kAlignCenter | gdi::kAlignTop, true, true},
        {gdi::kAlignLeft | gdi::kAlignBaseline, false, false},
    };
    for (const AlignCase& c : cases) {
        // A fresh bitmap for each case keeps the text of the previous one out of the box.
        MemoryDc dc(120, 60);
        dc.SelectFont({12, 400});
        dc.SetTextColor(kGreen);
        dc.SetTextAlign(c.align);
        dc.TextOut(60, 30, "10K Hz");
        const gdi::Rect box = InkBox(dc);
        ASSERT_LT(box.left, box.right) << "no text drawn";
        // Smoothed glyph edges would add shades between black and green to this set.
        EXPECT_EQ(ColoursOf(dc), (std::set<Colour>{gdi::kBlack, kGreen}));
        if (c.centred)
            EXPECT_NEAR((box.left + box.right) / 2.0, 60.0, 3.0);
        else
            EXPECT_NEAR(box.left, 60, 2);
        if (c.top) {
            // With top alignment y = 30 is the top of the character cell, and the ink may begin a
            // few pixels below it.
            EXPECT_GE(box.top, 30);
            EXPECT_LE(box.top, 34);
        } else {
            // With baseline alignment the text stands on y = 30. None of its characters reaches
            // below the baseline, so the ink must end there, give or take a pixel.
            EXPECT_LE(box.bottom, 31);
            EXPECT_GE(box.bottom, 29);
        }
    }
}

TEST(MemoryDc, CellHeightSetsTheTextSize)
{
    // Returns the height in pixels of an "H" drawn with the given cell height. The ink can be
    // shorter than the cell, so the checks below give ranges, not exact sizes.
    auto inkHeight = [](int cell) {
        MemoryDc dc(100, 60);
        dc.SelectFont({cell, 400});
        dc.SetTextColor(gdi::kWhite);
        dc.TextOut(2, 2, "H");
        const gdi::Rect box = InkBox(dc);
        return box.bottom - box.top;
    };
    const int small = inkHeight(8);
    const int large = inkHeight(12);
    EXPECT_GE(small, 4);
    EXPECT_LE(small, 8);
    EXPECT_GT(large, small);
    EXPECT_LE(large, 12);
}

TEST(MemoryDc, BitBltCopiesARectangle)
{
    MemoryDc src(6, 6);
    src.FillSolidRect(0, 0, 6, 6, kRed);
    src.SetPixel(2, 2, kBlue);
    MemoryDc dst(10, 10);
    // Copies source pixels 1 to 3 in both directions to 4 to 6. The blue pixel at (2, 2) therefore
    // lands at 2 - 1 + 4 = 5.
    dst.BitBlt(4, 4, 3, 3, src, 1, 1);
    EXPECT_EQ(dst.GetPixel(5, 5), kBlue);
    EXPECT_EQ(dst.GetPixel(4, 4), kRed);
    EXPECT_EQ(dst.GetPixel(6, 6), kRed);
    EXPECT_EQ(dst.GetPixel(7, 7), gdi::kBlack);
    EXPECT_EQ(dst.GetPixel(3, 3), gdi::kBlack);
}

}  // namespace
