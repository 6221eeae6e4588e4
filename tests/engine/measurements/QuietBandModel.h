#pragma once
// First-principles expectations for the noise level and dynamic range analyses, which measure
// white noise on one 65536-point Kaiser-windowed transform per channel: the share of the noise
// power that a band of that transform holds, plainly or through the A-weighting gains, and the
// statistical scatter of such a measurement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/AudioFormat.h"
#include "core/GlobalOptions.h"
#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "engine/dsp/FFT.h"
#include "tests/support/SimulatedDevice.h"

namespace quietband {

constexpr int kN = 65536;

// Every test starts from the built-in options, a fresh generator, random table and FFT object.
class QuietAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetRuntimeRandom();
        ResetRandomTable();
        ResetSharedFft();
    }
    void TearDown() override { g_options.Reset(); }
};

inline AudioFormat Format(int rate, int formatCode)
{
    const int bytes = formatCode == kFormatFloat32 ? 4 : formatCode / 8;
    return {rate, formatCode, 2, bytes, 0};
}

// One step of an integer format, full scale 1.0.
inline double Lsb(int formatCode)
{
    return formatCode == kFormatFloat32 ? 0.0 : std::ldexp(1.0, -(formatCode - 1));
}

// A device channel with white noise of linear RMS rms, a gain and a DC offset.
inline testsupport::ChannelImpairment NoisyChannel(double rms, double gainDb = 0.0, double dc = 0.0)
{
    testsupport::ChannelImpairment ch;
    ch.noiseRms = rms;
    ch.gainDb = gainDb;
    ch.dcOffset = dc;
    return ch;
}

// The white noise power a channel of the simulated device records besides any tone: the test
// signal's triangular dither (1/6 step^2 of its format, through the gain), the device's own
// noise, and its rounding: 1/12 step^2 of an input that already carries noise of a step or more
// (TPDF dither of the same step makes that exact), plus 1/6 step^2 when it dithers itself.
inline double RecordedNoisePower(const testsupport::ChannelImpairment& ch, int signalFormat,
                                 bool signalDither, int deviceFormat, bool deviceDither)
{
    const double g2 = std::pow(10.0, ch.gainDb / 10.0);
    const double signalStep2 = Lsb(signalFormat) * Lsb(signalFormat);
    const double deviceStep2 = Lsb(deviceFormat) * Lsb(deviceFormat);
    return ch.noiseRms * ch.noiseRms + (signalDither ? g2 * signalStep2 / 6 : 0.0) + deviceStep2 / 12 +
           (deviceDither ? deviceStep2 / 6 : 0.0);
}

// The test signal's dither repeats every 16384 samples (see kPeriodicDitherCells): its mean over
// more samples scatters no less.
constexpr double kPeriodicDitherSamples = 16384.0;

// A band of the analysis transform: the bins from lo to hi Hz, less those within
// `excludeHalfWidth` Hz of `excludeAt` (a tone).
struct Band {
    double lo = 0;
    double hi = 0;
    bool weighted = false;
    double excludeAt = 0;
    double excludeHalfWidth = 0;
};

struct BandShare {
    double share = 0;       // of a white noise's power, through the gains
    double cellCount = 0;   // independent power estimates the band averages
};

// The squared A-weighting gains of the transform's bins 0..N/2 at a rate (1 unweighted).
inline std::vector<double> SquaredGains(double rate, bool weighted)
{
    std::vector<double> g2(kN / 2 + 1, 1.0);
    if (!weighted)
        return g2;
    FFT fft;
    fft.sampleRate = static_cast<float>(rate);
    std::vector<FftComplex> w(kN / 2 + 1);
    fft.BuildWeightingCurve(w.data(), kN);
    for (int k = 0; k <= kN / 2; ++k)
        g2[k] = w[k].re * w[k].re;
    return g2;
}

// N sum(w^4) / (sum w^2)^2 of a Kaiser window of N points: how many neighbouring bins of a
// windowed white noise share one independent power estimate.
inline double KaiserCellWidth(double beta)
{
    double s2 = 0;
    double s4 = 0;
    for (int i = 0; i < kN; ++i) {
        const double t = 2.0 * (i - (kN - 1) / 2.0) / (kN - 1);
        const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1 - t * t)));
        s2 += w * w;
        s4 += w * w * w * w;
    }
    return kN * s4 / (s2 * s2);
}

// White noise of power P spreads P / (N/2) over each bin of the half spectrum (DC and Nyquist
// counted twice, as the band power reads them). The bin edges of a band matter to one bin in
// about 10^4, far below the scatter.
inline BandShare Share(double rate, const Band& band, double kaiserBeta)
{
    const std::vector<double> g2 = SquaredGains(rate, band.weighted);
    const double bw = rate / kN;
    double sum = 0;
    double sumSquares = 0;
    for (int k = 0; k <= kN / 2; ++k) {
        const double f = k * bw;
        if (f < band.lo || f > band.hi)
            continue;
        if (band.excludeHalfWidth > 0 && std::fabs(f - band.excludeAt) < band.excludeHalfWidth)
            continue;
        const double c = (k == 0 || k == kN / 2) ? 2.0 : 1.0;
        sum += c * g2[k];
        sumSquares += c * g2[k] * c * g2[k];
    }
    BandShare s;
    s.share = sum / (kN / 2);
    s.cellCount = sumSquares > 0 ? sum * sum / sumSquares / KaiserCellWidth(kaiserBeta) : 0;
    return s;
}

// The random table holds 65536 values and dither draws four per sample (two per channel), so
// the test signal's dither repeats every 16384 samples: within the transform it has lines on
// every fourth bin only, a quarter of the independent estimates of a true white noise.
constexpr double kPeriodicDitherCells = 0.25;

// Five standard deviations of a band level in dB: each independent estimate of the power is
// exponentially distributed (relative scatter 1), so the band's relative scatter is
// 1 / sqrt(cells).
inline double ToleranceDb(const BandShare& s, double cellFraction)
{
    const double relative = 1.0 / std::sqrt(s.cellCount * cellFraction);
    return 5.0 * 10.0 * std::log10(1.0 + relative);
}

}  // namespace quietband
