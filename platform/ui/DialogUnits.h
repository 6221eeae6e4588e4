#pragma once
// Dialog units: the layout unit of every dialog template. The scale is fixed, not derived from
// font metrics, because drawing code relies on the resulting pixel positions:
// 1 horizontal unit = 1.5 px, 1 vertical unit = 1.625 px (logical pixels; Qt applies the
// screen's device-pixel ratio on top).
#include <QRect>

namespace ui {

// One coordinate in dialog units to pixels, rounded half away from zero (as the classic
// integer multiply-divide does).
int DluToPxX(int dlu);
int DluToPxY(int dlu);

// A rectangle given as x, y, width, height in dialog units. Each edge is converted on its own,
// so that controls that touch in dialog units also touch in pixels.
QRect DluRectToPx(int x, int y, int cx, int cy);

}  // namespace ui
