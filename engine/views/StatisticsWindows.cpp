/*
 * Prepares the texts of statistics windows and hands them to the installed opener. Values become
 * text through StatisticsText, and LeaveOutInputsWithoutSignal then overwrites columns whose input
 * recorded nothing, so it has to run after the fields are filled.
 */
#include "engine/views/StatisticsWindows.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/results/FigureText.h"

namespace {

// Process-wide: installed once by the program at start-up, or by a test.
StatisticsWindowOpener& Opener()
{
    static StatisticsWindowOpener opener;
    return opener;
}

}  // namespace

int StatisticsFieldCount(StatisticsKind kind)
{
    switch (kind) {
    case StatisticsKind::kFrequencyResponse:
    case StatisticsKind::kThdSetOfTones:
        return 2;
    case StatisticsKind::kImd:
        return 4;
    case StatisticsKind::kNoise:
        return 8;
    case StatisticsKind::kCrosstalk:
    case StatisticsKind::kDynamicRange:
    case StatisticsKind::kImdSwept:
    case StatisticsKind::kThd:
        return 6;
    }
    // Reached only by a value outside the enumerators, since each kind returns above.
    return 0;
}

void SetStatisticsWindowOpener(StatisticsWindowOpener opener)
{
    Opener() = std::move(opener);
}

void OpenStatisticsWindow(CWnd* parent, const StatisticsTexts& texts)
{
    if (Opener())
        Opener()(parent, texts);
}

void ResetStatisticsWindowOpener()
{
    Opener() = nullptr;
}

std::string StatisticsText(const char* format, double value)
{
    // A threshold instead of a test for exactly -400 also catches values slightly off it, and it
    // comes first so that it holds for every format.
    if (value <= -399.0)
        return "N/A";
    // Percentages as the results table shows them: the details never show fewer digits.
    if (std::strcmp(format, "%1.3f") == 0)
        return PercentText(value);
    // Longer output is cut to 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void LeaveOutInputsWithoutSignal(StatisticsTexts& texts, const TestData& result, int perColumn,
                                 const int (&inputOfColumn)[2])
{
    for (int column = 0; column < 2; ++column) {
        if (result.InputRecorded(inputOfColumn[column]))
            continue;
        // With perColumn 3, column 1 covers fields 3 to 5. perColumn may be at most 4, as two
        // columns must fit the 8 fields.
        for (int i = 0; i < perColumn; ++i)
            texts.fields[static_cast<std::size_t>(column * perColumn + i)] = "N/A";
    }
}
