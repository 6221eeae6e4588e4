// Multitone frequency response: 136 tones on both channels, each tone's received level
// relative to the level sent.

#include <vector>

#include "testslib/LibCurve.h"
#include "testslib/LibMeasure.h"
#include "testslib/LibMultitone.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibTests.h"
#include "testslib/LibToneTables.h"

namespace testslib {

namespace {

constexpr int kLeadIn = 5000; // silent samples before the tones
constexpr int kLowTones = 14;
constexpr int kJoinTone = 13;

// The two passes over the N-sample block of one channel.
class ChannelPasses {
public:
    ChannelPasses(const float* block, int n) : block_(block), n_(n),
        spectrum_(static_cast<std::size_t>(n / 2 + 1))
    {
    }

    // Tones 0..13 in a beta-30 spectrum. The left channel reads the level at the peak
    // frequency it finds and returns the factor of tone 13; the right channel searches the
    // peak level with a coarser step and returns 1.
    float LowTones(float* out, bool left)
    {
        Spectrum(30.0f);
        ToneTable& table = LibFrToneTable();
        LibSpectrum& spec = SharedSpectrum();
        float ratio = 1.0f;
        for (int k = 0; k < kLowTones; ++k) {
            ToneEntry& tone = table[static_cast<std::size_t>(k)];
            float v = 0.0f;
            if (left) {
                const float f = DspFindPeakFrequency(spec, spectrum_.data(), tone.frequency,
                                                     0.04f, 0.0001f);
                v = DspSpectrumAt(spec, spectrum_.data(), f);
                ratio = f / tone.frequency;
            } else {
                v = DspFindPeakLevel(spec, spectrum_.data(), tone.frequency, 0.04f, 0.0004f);
            }
            tone.measured = v;
            out[k] = v - tone.level;
        }
        return ratio;
    }

    // Tones 13..135 in a beta-60 spectrum around the shifted frequencies, then shifted so
    // that tone 13 keeps its first-pass value.
    void HighTones(float* out, float ratio)
    {
        const float joinLow = out[kJoinTone];
        Spectrum(60.0f);
        ToneTable& table = LibFrToneTable();
        LibSpectrum& spec = SharedSpectrum();
        for (int k = kJoinTone; k < kToneCount; ++k) {
            ToneEntry& tone = table[static_cast<std::size_t>(k)];
            const float v = DspFindPeakLevel(spec, spectrum_.data(), tone.frequency * ratio,
                                             0.007f, 0.00007f);
            tone.measured = v;
            out[k] = v - tone.level;
        }
        const float d = joinLow - out[kJoinTone];
        for (int k = kJoinTone; k < kToneCount; ++k)
            out[k] += d;
    }

private:
    void Spectrum(float beta)
    {
        DspWindowedSpectrum(n_, block_, SharedSpectrum(), spectrum_.data(), beta, true, false);
    }

    const float* block_;
    int n_;
    std::vector<float> spectrum_;
};

}  // namespace

void FrGenerate(SignalView& s, bool fixedFrequencies)
{
    FillFrToneTable(s.sampleRate, fixedFrequencies);
    s.Select(2);
    SigZero(s, 0, s.count);
    AddMultitone(s, LibFrToneTable(), kLeadIn, s.count - kLeadIn, -3.0f);
    SigFadeIn(s, kLeadIn, 100);
    SigFadeOut(s, s.count - 100, 100);
}

void FrAnalyze(SignalView& s, FrResult& result, int n)
{
    SigRemoveDc(s, 1000, 4000);
    CurveSet& curves = *result.curves;
    StartToneAnalysis(LibFrToneTable(), curves, n, s.sampleRate);

    float ratio = 1.0f;
    {
        ChannelPasses left(s.left + kFrLeadIn, n);
        ratio = left.LowTones(curves.left, true);
        left.HighTones(curves.left, ratio);
    }
    {
        ChannelPasses right(s.right + kFrLeadIn, n);
        right.LowTones(curves.right, false);
        right.HighTones(curves.right, ratio);
    }

    // Normalised by the mid-band mean of the curve the caller selected.
    double sum = 0.0;
    for (const float f : {100.0f, 300.0f, 1000.0f, 3000.0f, 10000.0f})
        sum += CurveValueAt(curves, f);
    const auto reference = static_cast<float>(0.2 * sum);
    for (int k = 0; k < kToneCount; ++k) {
        curves.left[k] -= reference;
        curves.right[k] -= reference;
    }

    StoreFrRanges(result);
}

}  // namespace testslib
