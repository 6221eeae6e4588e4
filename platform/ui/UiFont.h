#pragma once
// The one font family that stands in for every font the window templates name.
#include <QFont>

namespace ui {

// DejaVu Sans at the size of the templates' 8-point dialog font.
QFont DialogFont();

// Program-wide look: the dialog font and the Fusion style for every widget. Needs a
// QApplication.
void ApplyProgramLook();

}  // namespace ui
