/*
 * Converts dialog units to pixels with the integer ratios 3/2 across and 13/8 down.
 */
#include "platform/ui/DialogUnits.h"

namespace ui {

namespace {
// value * num / den rounded half away from zero.
int MulDivRound(int value, int num, int den)
{
    // The 64-bit product cannot overflow. Negative values are rounded by magnitude: -7 * 13 / 8
    // gives -11.
    const long long p = static_cast<long long>(value) * num;
    const long long half = den / 2;
    return static_cast<int>(p >= 0 ? (p + half) / den : -((-p + half) / den));
}
}  // namespace

int DluToPxX(int dlu) { return MulDivRound(dlu, 3, 2); }
int DluToPxY(int dlu) { return MulDivRound(dlu, 13, 8); }

QRect DluRectToPx(int x, int y, int cx, int cy)
{
    const int left = DluToPxX(x);
    const int top = DluToPxY(y);
    // At x 1 and cx 1 the edges are 2 and 3, so the width is 1.
    const int right = DluToPxX(x + cx);
    const int bottom = DluToPxY(y + cy);
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace ui
