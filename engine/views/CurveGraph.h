#pragma once
// The graph window of results drawn as curves over one frequency axis (swept sine, set of tones,
// impulse response): one rule for making it, whatever the result.
#include "core/Window.h"
#include "engine/views/GraphWindow.h"
#include "engine/results/ResultContainers.h"
#include "engine/results/TestData.h"

// How one kind of curve graph looks.
struct CurveGraphLook {
    const char* title = "";
    float viewBottom = 0.0f;  // level view and scroll limits, in the level unit
    float viewTop = 0.0f;
    float limitBottom = 0.0f;
    float limitTop = 0.0f;
    int yUnit = -1;                           // 0 dB, 1 deg, 2 samp; -1 leaves the window's own
    GraphWindow::LevelFit levelFit = GraphWindow::LevelFit::kEveryCurve;
    const char* labels[2] = {nullptr, nullptr};  // without a result list; null leaves a label
};

// A new graph window of data (the window keeps a copy) with the look's title, unit, level fit and
// level range, frequencies 19 Hz .. (FullFreqs ? the last axis point : 21500 Hz) within the axis, curve
// i labelled with results[i]->name when a result list is given (else the look's labels),
// SpecWinW x SpecWinH centred; shown when show. Null when data is null or has no point or curve,
// or no graph window can be made.
GraphWindow* OpenCurveGraph(const FRData* data, CWnd* parent, const CurveGraphLook& look,
                            TestData* const* results, int count, bool show);

// The largest and the smallest value of the first `curves` curves of data (at most its own),
// starting from top -100 and bottom +100.
void CurveExtremes(const FRData& data, int curves, float& top, float& bottom);
