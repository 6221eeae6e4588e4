#pragma once
// Step choices of the graph grids (pure functions of the view and the plot size).

// True when the frequency grid is drawn by decades: a view wider than a factor 10 in a Log or
// Mel scale (scaleMode != 0).
bool UsesDecadeGrid(double fmin, double fmax, int scaleMode);

// The decade the decade grid starts from: the largest of 0.1, 1, ..., 100000 Hz not above fmin
// (0.1 when fmin is below 0.1).
double DecadeBase(double fmin);

// The linear grid's step in Hz: the largest of 0.1, 0.2, 0.5, 1, ..., 100000 Hz not above the
// hertz per 100 pixels (the smallest below it).
double LinearFreqStep(double fmin, double fmax, int plotWidth);

// The linear grid's start: the largest multiple of the step not above the integer part of fmin
// (the integer part itself for steps below 1 Hz). Lines follow at start + k * step, k >= 1.
double LinearFreqStart(double fmin, double step);

// The level grid's step for a unit (0 dB, 1 deg, 2 samp): the first step whose line at -step
// lies at least 16 pixels below the 0 line, else the largest.
double LevelGridStep(double top, double bottom, int plotHeight, int yUnit);

// The highest level grid value below top: from a multiple of 90 (steps of 10 and more) or of 30
// (steps above 1) above top, or from the integer part of top + 1, stepping down.
double FirstLevelGridValue(double top, double step);

// "dB", "deg" or "samp".
const char* LevelUnitText(int yUnit);
