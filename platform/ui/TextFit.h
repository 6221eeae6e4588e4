#pragma once
// Texts that must be read whole in a fixed-size control: figures in result cells, sampling
// modes, the graph cursor read-out. The dialog layouts are fixed in dialog units, so a text wider
// than its control is drawn in a smaller font instead of being cut (a cut figure can lose its
// sign or its last digits).
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QString;
class QWidget;

namespace ui {

// The smallest font, px, a fitted text is drawn in; below that it is cut after all.
constexpr int kSmallestFittedPixels = 7;

// Sets the control's font to the dialog font of its window when its text fits its width on one
// line, else to the largest smaller pixel size at which it fits (at least kSmallestFittedPixels).
// Call after every change of the text.
void FitLabelText(QLabel* label);
void FitEditText(QLineEdit* edit);

// A multi-line edit of fixed size (the results window's slot names): the dialog font of its
// window when all the lines its text wraps into show in its height, else the largest smaller
// pixel size at which they do (at least kSmallestFittedPixels, below which the rest scrolls).
void FitEditLines(QPlainTextEdit* edit);

// True when label's text, in the label's own font, fits its width on one line.
bool LabelTextFits(const QLabel* label);

// The width, px, a window needs for the desktop to show its title whole in the title bar: the
// title in a bold font as large as window managers commonly draw titles, and room for the window
// icon and the minimise, maximise and close buttons. Window managers cut a longer title ("In...n").
int TitleBarWidth(const QString& title);
// Widens window, when it is narrower, to TitleBarWidth of its title (its minimum width too).
void FitWidthToTitle(QWidget* window);

}  // namespace ui
