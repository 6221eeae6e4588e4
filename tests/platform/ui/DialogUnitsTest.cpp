/*
 * Checks the conversion of dialog units to pixels, for single coordinates and for whole
 * rectangles.
 */
#include "platform/ui/DialogUnits.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogUnits, CoordinatesScaleByOneAndAHalfAndOneAndFiveEighths)
{
    struct Row {
        int dlu, x, y;
    };
    // Hand values: x = dlu * 1.5, y = dlu * 1.625, halves away from zero.
    const Row rows[] = {
        {0, 0, 0},   {1, 2, 2},    {2, 3, 3},    {3, 5, 5},     {4, 6, 7},     {8, 12, 13},
        {13, 20, 21}, {49, 74, 80}, {202, 303, 328}, {-1, -2, -2}, {-3, -5, -5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dlu);
        EXPECT_EQ(ui::DluToPxX(r.dlu), r.x);
        EXPECT_EQ(ui::DluToPxY(r.dlu), r.y);
    }
}

TEST(DialogUnits, RectanglesConvertEachEdgeSoNeighboursStillTouch)
{
    // 13,2 61x9: left 19.5 -> 20, right 74 * 1.5 = 111, top 3.25 -> 3, bottom 11 * 1.625 = 17.875 -> 18.
    EXPECT_EQ(ui::DluRectToPx(13, 2, 61, 9), QRect(20, 3, 91, 15));
    // The left edge 7.5 becomes 8 and the right edge 12 * 1.5 = 18, so the width is 10 and the
    // neighbour starts at 18. Rounding the width by itself, 10.5 to 11, would make the two overlap
    // by a pixel.
    const QRect a = ui::DluRectToPx(5, 5, 7, 7);
    const QRect b = ui::DluRectToPx(12, 5, 7, 7);
    EXPECT_EQ(a.x() + a.width(), b.x());
}

}  // namespace
