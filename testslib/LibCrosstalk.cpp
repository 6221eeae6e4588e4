// Stereo crosstalk: the multitone plays on the left channel, then on the right one; each
// direction is measured in the silent channel.

#include <algorithm>

#include "testslib/LibCurve.h"
#include "testslib/LibMeasure.h"
#include "testslib/LibMultitone.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibTests.h"
#include "testslib/LibToneTables.h"

namespace testslib {

namespace {

constexpr float kCtLevel = -36.0f;
constexpr int kLowTones = 14;  // tones 0..13 in the beta-30 spectrum
constexpr int kJoinTone = 13;  // tones 13..135 in the beta-60 spectrum

// One direction: the two spectra of 65536 samples of the listening channel, read into
// out[136] as levels relative to the level sent; the table keeps the levels read.
// The leftToRight direction reads the low tones at their found peak frequency, the other one
// searches the peak level with a coarser step.
void MeasureDirection(const float* listening, float* work, float* out, bool leftToRight)
{
    LibSpectrum& spec = SharedSpectrum();
    ToneTable& table = LibCtToneTable();
    DspWindowedSpectrum(kLongFft, listening, spec, work, 30.0f, true, false);
    for (int k = 0; k < kLowTones; ++k) {
        ToneEntry& tone = table[static_cast<std::size_t>(k)];
        float v = 0.0f;
        if (leftToRight) {
            const float f = DspFindPeakFrequency(spec, work, tone.frequency, 0.03f, 0.0001f);
            v = DspSpectrumAt(spec, work, f);
        } else {
            v = DspFindPeakLevel(spec, work, tone.frequency, 0.04f, 0.0004f);
        }
        tone.measured = v;
        out[k] = v - tone.level;
    }
    DspWindowedSpectrum(kLongFft, listening, spec, work, 60.0f, true, false);
    for (int k = kJoinTone; k < kToneCount; ++k) {
        ToneEntry& tone = table[static_cast<std::size_t>(k)];
        const float v = DspFindPeakLevel(spec, work, tone.frequency, 0.008f, 0.00008f);
        tone.measured = v;
        out[k] = v - tone.level;
    }
}

// Points 4..131 become the mean of the nine unsmoothed points around them.
void Smooth9(float* values, float* copy)
{
    std::copy(values, values + kToneCount, copy);
    for (int k = 4; k < kToneCount - 4; ++k) {
        float sum = 0.0f;
        for (int m = k - 4; m <= k + 4; ++m)
            sum += copy[m];
        values[k] = sum / 9.0f;
    }
}

}  // namespace

void CtGenerate(SignalView& s)
{
    FillCtToneTable(s.sampleRate);
    SigZero(s, 0, s.count);
    s.Select(0);
    const auto playing = static_cast<int>(s.count * 0.45);
    AddMultitone(s, LibCtToneTable(), 0, playing, 0.0f);
    SigFadeIn(s, 0, 100);
    SigFadeOut(s, playing - 100, 100);
    const auto rightStart = static_cast<int>(s.count * 0.54);
    std::copy(s.left, s.left + playing, s.right + rightStart);
    s.Select(2);
}

void CtAnalyze(SignalView& s, CtResult& result, float* work)
{
    CurveSet& curves = *result.curves;
    StartToneAnalysis(LibCtToneTable(), curves, kLongFft, s.sampleRate);

    const double middle = s.count * 0.45 * 0.5;
    const auto a = static_cast<int>(middle - kLongFft / 2);
    const auto b = static_cast<int>(middle + s.count * 0.54 - kLongFft / 2);
    MeasureDirection(s.right + a, work, curves.left, true);
    MeasureDirection(s.left + b, work, curves.right, false);
    Smooth9(curves.left, work);
    Smooth9(curves.right, work);

    CurveSelect(curves, 0);
    result.leftToRight100 = CurveValueAt(curves, 100.0f);
    result.leftToRight1000 = CurveValueAt(curves, 1000.0f);
    result.leftToRight10000 = CurveValueAt(curves, 10000.0f);
    CurveSelect(curves, 1);
    result.rightToLeft100 = CurveValueAt(curves, 100.0f);
    result.rightToLeft1000 = CurveValueAt(curves, 1000.0f);
    result.rightToLeft10000 = CurveValueAt(curves, 10000.0f);
}

}  // namespace testslib
