#include "results/StringResources.h"

#include <cstddef>

#include "core/LanguageTexts.h"

namespace {

struct StringEntry {
    int id;
    const char* text;
    int entry = 0;  // the language entry that words it, 0 for none
};

// The results window's tips come first: its result cells 1154-1156 share their numbers with
// options of the WAV spectrum dialog and have no tip.
constexpr std::size_t kResultsWindowTips = 10;

constexpr StringEntry kStrings[] = {
    // Results window.
    {1011, "Load test results from SAV-file", 492},
    {1013, "Save test results to SAV file", 493},
    {1016, "Make HTML report", 494},
    {1019, "Subtract two frequency responses", 495},
    {1075, "Show spectrum graph", 496},
    {1078, "Show spectrum graph", 496},
    {1079, "Show spectrum graph", 496},
    {1082, "Show spectrum graph", 496},
    {1083, "Show spectrum graph", 496},
    {1085, "Show spectrum graph", 496},
    // WAV spectrum options.
    {1080, "Size of audio granules to analyze"},
    {1081, "Time overlapping of FFT granules"},
    {1084, "Width of frequency bins"},
    {1154, "Oversampling of magnitude spectrum"},
    {1155, "Weighting window"},
    {1156, "Suppression of spectral side lobes"},
};

}  // namespace

const char* ResultsWindowTip(int id)
{
    for (std::size_t i = 0; i < kResultsWindowTips; ++i)
        if (kStrings[i].id == id)
            return TextOr(kStrings[i].entry, kStrings[i].text);
    return "";
}

const char* StringResource(int id)
{
    for (const StringEntry& s : kStrings)
        if (s.id == id)
            return s.text;
    return "";
}
