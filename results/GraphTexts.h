#pragma once
// The texts of a graph window in the program's language. Creators give the window the design's
// English titles and curve labels; a window on screen shows each in the language loaded, and
// again after the user switches language. Texts that are not graph names (slot and device names)
// show as they are. UI thread only (reads the language texts).
#include <string>

namespace graphtext {

// The title or curve label shown for a creator's English text: its form in the language loaded
// when it names a graph, a curve or a channel, else the text itself.
std::string Shown(const std::string& english);

// True when label is what a graph calls channel 0 or 1 (left, right) in English or in the
// language loaded.
bool IsChannelLabel(const std::string& label, int channel);

// The label before the scale selector, and its items: 0 Linear, 1 Log, 2 Mel.
std::string ScaleLabel();
std::string ScaleName(int scale);
// Tip of a button of the graph window, by control id; empty for other controls.
std::string ButtonTip(int id);

// Words of the cursor read-out.
enum class Word { kCursor, kLeft, kRight, kNoValue };
std::string ReadoutWord(Word word);
// Unit of the level axis (0 dB, 1 degrees, 2 samples): short on the axis, whole in the read-out.
std::string AxisUnit(int yUnit);
std::string ReadoutUnit(int yUnit);
// "Hz", on the frequency axis and in the read-out.
std::string Hertz();

}  // namespace graphtext
