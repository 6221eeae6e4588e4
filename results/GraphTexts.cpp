/*
 * Turns the English texts of the graph windows into those of the current language. Lookups go by
 * entry number, mostly with the English text passed along; where an entry holds a list, the
 * position in the English table here is the line asked for. Shown translates whole titles and
 * labels, IsChannelLabel recognises a channel name in either language, and the other functions
 * serve scales, tips, read-outs and units. Nothing is stored between calls.
 */
#include "results/GraphTexts.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "core/LanguageTexts.h"
#include "results/SpectrumWindow.h"

namespace graphtext {

namespace {

// Entries that list a graph window's texts one a line, in the order of the English texts below.
constexpr int kNamesEntry = 590;       // titles and curve labels
constexpr int kThdLevelEntry = 591;    // curve label of a THD level, "%f" dB
constexpr int kScaleEntry = 592;       // scale selector items
constexpr int kTipsEntry = 593;        // button tips
constexpr int kReadoutEntry = 594;     // read-out words
constexpr int kAxisUnitsEntry = 605;   // level-axis units
constexpr int kReadoutUnitsEntry = 606;
constexpr int kHertzEntry = 230;
constexpr int kCalibrationTitleEntry = 126;
constexpr int kLeftChannelEntry = 631;
constexpr int kRightChannelEntry = 632;
constexpr int kScaleLabelEntry = 633;

constexpr std::array<const char*, 13> kNames = {
    "Spectrum",         "Frequency response",       "Noise level", "Dynamic range test",
    "THD test",         "Intermodulation distortion test", "Stereo crosstalk", "IMD (swept frequency)",
    "Frequency response & THD", "THD levels",       "Phase response", "Phase delay",
    "THD"};
constexpr std::array<const char*, 2> kChannels = {"Left channel", "Right channel"};
// The set-of-tones graph labels its curves with this text around a whole number of dB.
constexpr std::string_view kThdLevelPrefix = "THD level at ";
constexpr std::string_view kThdLevelSuffix = " dB";

// The number of a THD-level label, when english is one.
bool ThdLevelOf(std::string_view english, double& db)
{
    // Prefix and suffix take 13 + 3 = 16 characters, so a label needs at least 17. This also keeps
    // the length subtraction below from wrapping.
    if (english.size() <= kThdLevelPrefix.size() + kThdLevelSuffix.size() || english.substr(0, kThdLevelPrefix.size()) != kThdLevelPrefix ||
        english.substr(english.size() - kThdLevelSuffix.size()) != kThdLevelSuffix)
        return false;
    // "THD level at -20 dB" leaves "-20". The copy is needed because strtod wants a terminated
    // string.
    const std::string number(english.substr(kThdLevelPrefix.size(),
                                            english.size() - kThdLevelPrefix.size() - kThdLevelSuffix.size()));
    char* end = nullptr;
    db = std::strtod(number.c_str(), &end);
    // The number must fill the whole piece: "-20x" stops at the x, and a piece without a number
    // stops at its first character.
    return end != nullptr && *end == '\0';
}

int ChannelEntry(int channel) { return channel == 0 ? kLeftChannelEntry : kRightChannelEntry; }

}  // namespace

std::string Shown(const std::string& english)
{
    // Whole texts are compared, so "THD" does not match "THD test".
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (english == kNames[i])
            return TextLine(kNamesEntry, static_cast<int>(i), kNames[i]);
    for (int c = 0; c < 2; ++c)
        if (english == kChannels[static_cast<std::size_t>(c)])
            return TextOr(ChannelEntry(c), kChannels[static_cast<std::size_t>(c)]);
    if (english == "Spectrum of the calibration signal")
        return TextOr(kCalibrationTitleEntry, english.c_str());
    // FormatText is given no English text here, so an empty entry is caught first and the label is
    // returned unchanged.
    if (double db = 0.0; ThdLevelOf(english, db) && *Text(kThdLevelEntry) != '\0')
        return FormatText(kThdLevelEntry, "%f", db);
    return english;
}

bool IsChannelLabel(const std::string& label, int channel)
{
    if (channel < 0 || channel > 1)
        return false;
    // Either form counts, since a label may already have been through Shown.
    return label == kChannels[static_cast<std::size_t>(channel)] || label == Text(ChannelEntry(channel));
}

std::string ScaleLabel() { return TextOr(kScaleLabelEntry, "Scale"); }

std::string ScaleName(int scale)
{
    static constexpr std::array<const char*, 3> kScales = {"Linear", "Log", "Mel"};
    // An unknown scale gives an empty text, not a default one.
    if (scale < 0 || scale > 2)
        return {};
    return TextLine(kScaleEntry, scale, kScales[static_cast<std::size_t>(scale)]);
}

std::string ButtonTip(int id)
{
    static constexpr std::array<std::pair<int, const char*>, 4> kTips = {{{graphwin::kAntialias, "Anti-aliasing"},
                                                                          {graphwin::kSavePng, "Save graph to PNG file"},
                                                                          {graphwin::kSettings, "Settings"},
                                                                          {graphwin::kSwapChannels, "Swap channels"}}};
    // The line comes from the position in the table, not from the button id.
    for (std::size_t i = 0; i < kTips.size(); ++i)
        if (kTips[i].first == id)
            return TextLine(kTipsEntry, static_cast<int>(i), kTips[i].second);
    return {};
}

std::string ReadoutWord(Word word)
{
    static constexpr std::array<const char*, 4> kWords = {"Cursor:", "left", "right", "N/A"};
    // The enum value is the index, unchecked: Word must keep the order of kWords.
    const auto i = static_cast<std::size_t>(word);
    return TextLine(kReadoutEntry, static_cast<int>(i), kWords[i]);
}

std::string AxisUnit(int yUnit)
{
    static constexpr std::array<const char*, 3> kUnits = {"dB", "deg", "samp"};
    // An unknown unit, such as 7, is shown as unit 0, "dB".
    const int u = yUnit >= 0 && yUnit < 3 ? yUnit : 0;
    return TextLine(kAxisUnitsEntry, u, kUnits[static_cast<std::size_t>(u)]);
}

std::string ReadoutUnit(int yUnit)
{
    // Kept apart from the axis units because the read-out spells out "samples".
    static constexpr std::array<const char*, 3> kUnits = {"dB", "deg", "samples"};
    const int u = yUnit >= 0 && yUnit < 3 ? yUnit : 0;
    return TextLine(kReadoutUnitsEntry, u, kUnits[static_cast<std::size_t>(u)]);
}

std::string Hertz() { return TextOr(kHertzEntry, "Hz"); }

}  // namespace graphtext
