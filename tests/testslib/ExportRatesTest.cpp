// Every test of the library at every common rate from the lowest to the highest it takes: it
// either refuses the rate (writes nothing) or measures an exact loop and a loop with a known
// gain or leak as computed from first principles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "tests/testslib/ExportSupport.h"
#include "tests/testslib/Impairments.h"
#include "testslib/Tests.h"

namespace testslib_test {
namespace {

using testslib_test::PrintTo;

constexpr float kSentinel = 777.0f;
constexpr int kFixedCount = 300000;

const float kRates[] = {8000.0f,   11025.0f,  16000.0f,  22050.0f,  32000.0f,
                        44100.0f,  48000.0f,  88200.0f,  96000.0f,  176400.0f,
                        192000.0f, 352800.0f, 384000.0f, 705600.0f, 768000.0f};

// The figures an analysis wrote: its record's fields, then its curves; empty when the call
// was refused (the record's first field kept its sentinel).
using Figures = std::vector<float>;

template <typename Record>
Figures RecordFigures(const Record& r, int fields)
{
    const auto* f = reinterpret_cast<const float*>(&r);
    if (f[0] == kSentinel)
        return {};
    return Figures(f, f + fields);
}

void Append(Figures& figures, const std::vector<float>& curve)
{
    if (!figures.empty())
        figures.insert(figures.end(), curve.begin(), curve.end());
}

struct LibraryTest {
    std::string name;
    float lowest;  // the range of kRates the test measures at; it refuses the others
    float highest;
    std::function<int(float)> count;
    std::function<void(Stereo&, float)> generate;
    std::function<Figures(Stereo&, float)> analyse;
    std::function<void(Stereo&, float)> knownLoop;
    // Checks the figures of the exact loop, then those of the known loop.
    std::function<void(const Figures&, const Figures&, float)> check;
};

int Fixed(float)
{
    return kFixedCount;
}

void ExpectAllBelow(const Figures& f, std::size_t from, std::size_t to, float limit)
{
    for (std::size_t i = from; i < to; ++i)
        EXPECT_LT(f[i], limit) << i;
}

void ExpectAllNear(const Figures& f, std::size_t from, std::size_t to, double value, double tol)
{
    for (std::size_t i = from; i < to; ++i)
        EXPECT_NEAR(f[i], value, tol) << i;
}

Figures Noise(Stereo& s, float rate)
{
    static OwnedSpectra spectra(16384);
    NoiseResult r{kSentinel, 0, 0, 0, 0, 0, 0, 0, &spectra.pair};
    NsAnalyzeInput(s.left.data(), s.right.data(), s.Count(), rate, 0, &r, 16384, 0);
    return RecordFigures(r, 8);
}

Figures DynamicRange(Stereo& s, float rate)
{
    static OwnedSpectra spectra(16384);
    DrResult r{kSentinel, 0, 0, 0, 0, 0, &spectra.pair};
    DRAnalyzeInput(s.left.data(), s.right.data(), s.Count(), rate, 0, &r, 16384, 0);
    return RecordFigures(r, 6);
}

constexpr float kThdTone = 1000.0f;
constexpr double kThdAmplitude = 0.70794578; // 3 dB below full scale

Figures Thd(Stereo& s, float rate)
{
    static OwnedSpectra spectra(16384);
    ThdResult r{kSentinel, 0, 0, 0, 0, 0, {}, &spectra.pair};
    THDAnalyzeInput(s.left.data(), s.right.data(), s.Count(), rate, 0, &r, kThdTone, 0, 16384,
                    0);
    return RecordFigures(r, 6);
}

Figures Imd(Stereo& s, float rate)
{
    static OwnedSpectra spectra(16384);
    ImdResult r{kSentinel, 0, 0, 0, &spectra.pair};
    IMDAnalyzeInput(s.left.data(), s.right.data(), s.Count(), rate, 0, &r, 60.0f, 3000.0f, 0, 0,
                    16384, 0);
    return RecordFigures(r, 4);
}

// The transform size that resolves the tones of 44100 Hz at the rate as 65536 points do at
// 48000 Hz.
int FixedFrequencySize(float rate)
{
    int n = 65536;
    while (n * 48000.0 < 65536.0 * rate)
        n *= 2;
    return n;
}

// Ranges (4 figures), then the left and right curves of 136 points.
Figures FrequencyResponse(Stereo& s, float rate, int n)
{
    OwnedCurves curves(136);
    FrResult r{kSentinel, 0, 0, 0, &curves.set};
    FRAnalyzeInput(s.left.data(), s.right.data(), s.Count(), rate, 0, &r, n);
    Figures f = RecordFigures(r, 4);
    Append(f, curves.left);
    Append(f, curves.right);
    return f;
}

Figures Crosstalk(Stereo& s, float rate)
{
    OwnedCurves curves(136);
    std::vector<float> work(32769);
    CtResult r{kSentinel, 0, 0, 0, 0, 0, &curves.set};
    CTAnalyzeInput(s.left.data(), s.right.data(), s.Count(), rate, 0, &r, 0, work.data());
    Figures f = RecordFigures(r, 6);
    Append(f, curves.frequencies);
    return f;
}

// Ranges (4 figures), then the response and the THD curves of 600 points each.
constexpr std::size_t kSweptResponseEnd = 4 + 600;

Figures SweptSine(Stereo& s, float rate)
{
    OwnedCurves curves(600);
    std::vector<double> complexWork(32768);
    std::vector<float> spectrum(8193);
    FrResult r{kSentinel, 0, 0, 0, &curves.set};
    FRSAnalyzeInput(s.left.data(), s.right.data(), s.Count(), rate, 0, &r, complexWork.data(),
                    spectrum.data(), 0, 0, 0);
    Figures f = RecordFigures(r, 4);
    Append(f, curves.left);
    Append(f, curves.right);
    Append(f, curves.frequencies);
    return f;
}

// The six read-outs, then the left and right curves and the axis of 600 points each.
constexpr std::size_t kSweptImdCurves = 6;

Figures SweptImd(Stereo& s, float rate)
{
    OwnedCurves curves(600);
    ImdSweptResult r{kSentinel, 0, 0, 0, 0, 0, &curves.set};
    ImdSweptAnalyzeInput(s.left.data(), s.right.data(), s.Count(), rate, 0, &r, 0);
    Figures f = RecordFigures(r, 6);
    Append(f, curves.left);
    Append(f, curves.right);
    Append(f, curves.frequencies);
    return f;
}

// The swept sine's THD curve through y = x + k x^2: k A / 2 of the sweep's amplitude A, from
// 20 Hz up to where the second harmonic of the smoothing's reach (15 % above) stays below
// rate/2, at most 10000 Hz; the response stays 0 dB.
constexpr double kSweptSquareLaw = 0.1;

void ExpectSquareLawSweptSine(const Figures& f, float rate)
{
    const auto at = [&f](std::size_t curve, int j) {
        return f[4 + curve * 600 + static_cast<std::size_t>(j)];
    };
    for (int j = 0; j < 600; ++j) {
        const double frequency = at(2, j);
        EXPECT_NEAR(at(0, j), 0.0, 0.05) << frequency;
        if (frequency > std::min(10000.0, rate / 4.6))
            continue;
        const double amplitude = std::pow(10.0, SweepLevelDb(frequency) / 20.0);
        EXPECT_NEAR(at(1, j), Db(kSweptSquareLaw * amplitude / 2.0), 0.25) << frequency;
    }
}

// Swept IMD through y = x + k x^2 on both channels at -3 dB (tones of amplitude 0.354): each
// curve point whose products stay clear of the band edges, as they do for 20 points either
// side (beyond the curves' smoothing), reads SquareLawTwinToneImd.
constexpr double kSweptImdSquareLaw = 0.01;

void ExpectSquareLawSweptImd(const Figures& f, float rate)
{
    const double a = 0.5 * std::pow(10.0, -3.0 / 20.0);
    const auto expected = [&](int j) {
        return SquareLawTwinToneImd(f[kSweptImdCurves + 1200 + static_cast<std::size_t>(j)], a,
                                    kSweptImdSquareLaw, rate, 150.0);
    };
    int checked = 0;
    for (int j = 20; j < 580; ++j) {
        const double value = expected(j);
        bool steady = value > 0.0;
        for (int m = j - 20; m <= j + 20 && steady; ++m)
            steady = expected(m) == value;
        if (!steady)
            continue;
        ++checked;
        for (const std::size_t curve : {0u, 1u})
            EXPECT_NEAR(f[kSweptImdCurves + curve * 600 + static_cast<std::size_t>(j)],
                        Db(value), 0.1)
                << j;
    }
    EXPECT_GT(checked, 300);
}

// A sweep just long enough for the analysis at the rate (about 1.05 times its shortest), or,
// above 384000 Hz, one it refuses (it needs about a minute there).
int ShortImdSweep(float rate)
{
    const double seconds = rate <= 48000.0f    ? 1.75
                           : rate <= 96000.0f  ? 4.6
                           : rate <= 192000.0f ? 11.5
                                               : 27.5;
    return static_cast<int>(seconds * std::min(rate, 384000.0f));
}

constexpr std::size_t kThdAcTones = 5;
constexpr int kThdAcPlanTones = static_cast<int>(kThdAcTones);

// The curves at the two thresholds, tone by tone (THD relative to the fundamental, dB).
Figures ThdAtThresholds(Stereo& s, float rate, float thresholdADb, float thresholdBDb)
{
    OwnedCurves curves(kThdAcPlanTones);
    curves.left[0] = kSentinel;
    ThdAcResult r{{}, &curves.set};
    ThdAcAnalyzeInput(s.left.data(), s.right.data(), s.Count(), rate, 0, &r, thresholdADb,
                      thresholdBDb, 0, 1);
    if (curves.left[0] == kSentinel)
        return {};
    Figures f = curves.left;
    f.insert(f.end(), curves.right.begin(), curves.right.end());
    f.insert(f.end(), curves.frequencies.begin(), curves.frequencies.end());
    return f;
}

Figures ThdAtTones(Stereo& s, float rate)
{
    return ThdAtThresholds(s, rate, -15.0f, -6.0f);
}

// THD at the tones through a cubic chain, relative to the fundamental, at the thresholds of
// ThdAtTones (-15 and -6 dB): the third harmonic over the threshold where the tone's output
// fundamental reaches it. The chain runs digitally: a third harmonic beyond rate/2 folds back,
// and counts where it lands between the second and third harmonic.
const Cubic kThdAcChain{0.05};

void ExpectCubicThdAtTones(const Figures& f, float rate)
{
    const double thresholdsDb[2] = {-15.0, -6.0};
    for (std::size_t t = 0; t < 2; ++t) {
        const double reference = std::pow(10.0, thresholdsDb[t] / 20.0);
        const double a = kThdAcChain.InputFor(reference * std::sqrt(2.0));
        const double thd = Db(kThdAcChain.Third(a) / std::sqrt(2.0) / reference);
        for (std::size_t i = 0; i < kThdAcTones; ++i) {
            const double frequency = f[2 * kThdAcTones + i];
            const double folded = std::fmod(3.0 * frequency, rate);
            const double third = rate / 2.0 - std::fabs(folded - rate / 2.0);
            if (third > 2.0 * frequency && third <= 3.0 * frequency)
                EXPECT_NEAR(f[t * kThdAcTones + i], thd, 0.25) << frequency;
            else
                EXPECT_LT(f[t * kThdAcTones + i], thd - 30.0) << frequency;
        }
    }
}

void ScaleBoth(Stereo& s, float)
{
    Gain(s.left, 0.5);
    Gain(s.right, 0.5);
}

// White noise of the given RMS on both channels, each from its own seed.
std::function<void(Stereo&, float)> NoiseOnBoth(double rms)
{
    return [rms](Stereo& s, float) {
        AddNoise(s.left, rms, 1u);
        AddNoise(s.right, rms, 2u);
    };
}

std::vector<LibraryTest> LibraryTests()
{
    return {
        {"Noise", 8000.0f, 768000.0f, Fixed,
         [](Stereo& s, float rate) {
             NsGenerateOutput(s.left.data(), s.right.data(), s.Count(), rate, 0);
         },
         Noise, NoiseOnBoth(1e-3),
         [](const Figures& exact, const Figures& known, float) {
             ExpectAllNear(exact, 0, 6, -400.0, 0.0); // silence: no level at all
             // White noise of RMS 1e-3 over 0 Hz .. rate/2.
             ExpectAllNear(known, 0, 2, -60.0, 0.2);
         }},
        {"DynamicRange", 8000.0f, 768000.0f, Fixed,
         [](Stereo& s, float rate) {
             DRGenerateOutput(s.left.data(), s.right.data(), s.Count(), rate, 0);
         },
         DynamicRange, NoiseOnBoth(1e-4),
         [](const Figures& exact, const Figures& known, float) {
             EXPECT_GT(std::min(exact[0], exact[1]), 120.0f);
             ExpectAllNear(exact, 4, 6, 0.0, 1e-3);
             // Everything but the tone: noise of RMS 1e-4, 80 dB below full scale.
             ExpectAllNear(known, 0, 2, 80.0, 0.2);
         }},
        {"Thd", 8000.0f, 768000.0f, Fixed,
         [](Stereo& s, float rate) {
             THDGenerateOutput(s.left.data(), s.right.data(), s.Count(), rate, 0, kThdTone, 3.0f);
         },
         Thd,
         [](Stereo& s, float rate) {
             // A second harmonic of 1 % of the fundamental.
             AddTone(s.left, 2.0 * kThdTone, 0.01 * kThdAmplitude, rate);
             AddTone(s.right, 2.0 * kThdTone, 0.01 * kThdAmplitude, rate);
         },
         [](const Figures& exact, const Figures& known, float) {
             ExpectAllBelow(exact, 0, 6, 1e-3f);
             ExpectAllNear(known, 0, 4, 1.0, 0.01);
         }},
        {"Imd", 8000.0f, 768000.0f, Fixed,
         [](Stereo& s, float rate) {
             IMDGenerateOutput(s.left.data(), s.right.data(), s.Count(), rate, 0, 60.0f,
                               3000.0f, 5.0f, 17.0f);
         },
         Imd, ScaleBoth,
         [](const Figures& exact, const Figures& known, float) {
             ExpectAllBelow(exact, 0, 4, 0.05f);
             ExpectAllBelow(known, 0, 4, 0.05f);
         }},
        {"FrequencyResponse", 8000.0f, 768000.0f, Fixed,
         [](Stereo& s, float rate) {
             FRGenerateOutput(s.left.data(), s.right.data(), s.Count(), rate, 0, 0);
         },
         [](Stereo& s, float rate) { return FrequencyResponse(s, rate, 65536); },
         [](Stereo& s, float) { Gain(s.right, 0.5); },
         [](const Figures& exact, const Figures& known, float) {
             ExpectAllNear(exact, 0, 4, 0.0, 0.01);
             ExpectAllNear(exact, 4, exact.size(), 0.0, 0.01);
             // Normalised by the selected left curve: the right one reads the gain.
             ExpectAllNear(known, 0, 4, 0.0, 0.01);
             ExpectAllNear(known, 4 + 136, known.size(), Db(0.5), 0.01);
         }},
        {"FixedFrequencyResponse", 44100.0f, 384000.0f,
         [](float rate) { return FixedFrequencySize(rate) + 20000; },
         [](Stereo& s, float rate) {
             FRGenerateOutput(s.left.data(), s.right.data(), s.Count(), rate, 0, 1);
         },
         [](Stereo& s, float rate) { return FrequencyResponse(s, rate, FixedFrequencySize(rate)); },
         [](Stereo& s, float) { Gain(s.right, 0.5); },
         [](const Figures& exact, const Figures& known, float) {
             ExpectAllNear(exact, 0, exact.size(), 0.0, 0.01);
             ExpectAllNear(known, 4 + 136, known.size(), Db(0.5), 0.01);
         }},
        {"Crosstalk", 22050.0f, 768000.0f, Fixed,
         [](Stereo& s, float rate) {
             CTGenerateOutput(s.left.data(), s.right.data(), s.Count(), rate, 0);
         },
         Crosstalk,
         [](Stereo& s, float) {
             // Each channel leaks into the other at 1 %: -40 dB.
             const Channel left = s.left;
             for (std::size_t i = 0; i < left.size(); ++i) {
                 s.left[i] += 0.01f * s.right[i];
                 s.right[i] += 0.01f * left[i];
             }
         },
         [](const Figures& exact, const Figures& known, float) {
             ExpectAllBelow(exact, 0, 6, -300.0f);
             const std::vector<float> axis(known.begin() + 6, known.end());
             const std::vector<double> leak = FlatLeakCurve(-40.0);
             const double at[6] = {100.0, 100.0, 1000.0, 1000.0, 10000.0, 10000.0};
             for (std::size_t i = 0; i < 6; ++i)
                 EXPECT_NEAR(known[i], Interpolate(axis, leak, at[i]), 0.05) << at[i];
         }},
        // Every rate above twice the sweep's 22000 Hz top.
        {"SweptSine", 44100.0f, 768000.0f,
         [](float rate) { return static_cast<int>(8 * rate); },
         [](Stereo& s, float rate) {
             FRSGenerateOutput(s.left.data(), s.right.data(), s.Count(), rate, 0);
         },
         SweptSine, [](Stereo& s, float) { SquareLaw(s.left, kSweptSquareLaw); },
         [](const Figures& exact, const Figures& known, float rate) {
             // 0 dB over 20 .. 20000 Hz.
             ExpectAllNear(exact, 0, kSweptResponseEnd, 0.0, 0.05);
             ExpectSquareLawSweptSine(known, rate);
         }},
        // Every rate whose sweep reaches the 15000 Hz read-out, up to where the table's
        // sweeps are long enough.
        {"SweptImd", 44100.0f, 384000.0f, ShortImdSweep,
         [](Stereo& s, float rate) {
             ImdSweptGenerateOutput(s.left.data(), s.right.data(), s.Count(), rate, 0, -3.0f);
         },
         SweptImd,
         [](Stereo& s, float) {
             SquareLaw(s.left, kSweptImdSquareLaw);
             SquareLaw(s.right, kSweptImdSquareLaw);
         },
         [](const Figures& exact, const Figures& known, float rate) {
             // The method's floor at every point of both curves.
             ExpectAllBelow(exact, 0, kSweptImdCurves, 1e-4f);
             ExpectAllBelow(exact, kSweptImdCurves, kSweptImdCurves + 1200, -116.0f);
             ExpectSquareLawSweptImd(known, rate);
         }},
        // Rates that carry 10000 Hz and resolve 100 Hz with blocks of up to 4 times its own.
        {"ThdAtTones", 22050.0f, 96000.0f,
         [](float) { return ThdAcTellSize(0, 100.0f, 10000.0f, kThdAcPlanTones, -30.0f); },
         [](Stereo& s, float rate) {
             ThdAcGenerateOutput(s.left.data(), s.right.data(), s.Count(), rate, 0, 100.0f,
                                 10000.0f, kThdAcTones, -30.0f);
         },
         ThdAtTones, [](Stereo& s, float) { kThdAcChain.Apply(s.left); },
         [](const Figures& exact, const Figures& known, float rate) {
             // The method's floor at every tone.
             ExpectAllBelow(exact, 0, 2 * kThdAcTones, -116.0f);
             ExpectCubicThdAtTones(known, rate);
         }},
    };
}

class EveryRate : public ::testing::TestWithParam<std::tuple<LibraryTest, float>> {};

INSTANTIATE_TEST_SUITE_P(
    Rates, EveryRate, ::testing::Combine(::testing::ValuesIn(LibraryTests()),
                                         ::testing::ValuesIn(kRates)),
    [](const auto& param) {
        return std::get<0>(param.param).name + "At" +
               std::to_string(static_cast<int>(std::get<1>(param.param)));
    });

TEST_P(EveryRate, RefusedOrExactAndKnownLoopsMeasureRightly)
{
    const auto& [test, rate] = GetParam();
    const int count = test.count(rate);
    Stereo s(count);
    std::fill(s.left.begin(), s.left.end(), kSentinel);
    std::fill(s.right.begin(), s.right.end(), kSentinel);
    test.generate(s, rate);
    const bool measures = rate >= test.lowest && rate <= test.highest;
    if (!measures) {
        // Refused where the rate cannot carry the signal, else where it cannot be measured.
        const auto sentinel = [](float x) { return x == kSentinel; };
        if (!std::all_of(s.left.begin(), s.left.end(), sentinel) ||
            !std::all_of(s.right.begin(), s.right.end(), sentinel)) {
            EXPECT_TRUE(test.analyse(s, rate).empty()) << "the analysis writes nothing";
        }
        return;
    }
    Stereo loop = s;
    const Figures exact = test.analyse(loop, rate);
    test.knownLoop(s, rate);
    const Figures known = test.analyse(s, rate);
    ASSERT_FALSE(exact.empty() || known.empty()) << "measured";
    test.check(exact, known, rate);
}

class LargestSamples : public ::testing::TestWithParam<LibraryTest> {};

// THD at a set of tones measures a recording within 60 dB of the level played only (see
// ThdAtTonesWithoutItsTones): far from where its figures could overflow.
std::vector<LibraryTest> TestsOfAnyLevel()
{
    std::vector<LibraryTest> tests = LibraryTests();
    std::erase_if(tests, [](const LibraryTest& test) { return test.name == "ThdAtTones"; });
    return tests;
}

INSTANTIATE_TEST_SUITE_P(Tests, LargestSamples, ::testing::ValuesIn(TestsOfAnyLevel()),
                         CaseName());

// Full-scale square waves at the Nyquist rate, far above full scale: up to 1e15 (300 dB) every
// figure is a number; beyond, nothing is written (+-FLT_MAX once gave infinities and NaN).
TEST_P(LargestSamples, GiveFiniteFiguresUpTo300DbAndNoneBeyond)
{
    const LibraryTest& test = GetParam();
    constexpr float rate = 48000.0f;
    Stereo s(test.count(rate));
    test.generate(s, rate);
    const auto alternate = [&s](float a) {
        for (std::size_t i = 0; i < s.left.size(); ++i) {
            s.left[i] = i % 2 == 0 ? a : -a;
            s.right[i] = s.left[i];
        }
    };
    alternate(1e15f);
    const Figures largest = test.analyse(s, rate);
    ASSERT_FALSE(largest.empty());
    for (std::size_t i = 0; i < largest.size(); ++i)
        EXPECT_TRUE(std::isfinite(largest[i])) << i;
    for (const float beyond : {1.01e15f, std::numeric_limits<float>::max()}) {
        alternate(beyond);
        EXPECT_TRUE(test.analyse(s, rate).empty()) << beyond;
        EXPECT_EQ(s.left[1], -beyond) << "the recording is left as it was";
    }
}

// The rates THD at a set of tones measures its plan from 100 Hz to 10000 Hz at.
std::vector<float> ThdAtTonesRates()
{
    std::vector<float> rates;
    for (const float rate : kRates) {
        if (rate >= 22050.0f && rate <= 96000.0f)
            rates.push_back(rate);
    }
    return rates;
}

class ThdAtTonesEndWindows : public ::testing::TestWithParam<float> {};

INSTANTIATE_TEST_SUITE_P(Rates, ThdAtTonesEndWindows, ::testing::ValuesIn(ThdAtTonesRates()),
                         [](const auto& param) {
                             return "At" + std::to_string(static_cast<int>(param.param));
                         });

// Thresholds below and above every window read the first and the last window of each step.
// Each lies within its own step: the first window of a later step once reached back into the
// end of the previous tone, 30 dB louder, and read an exact loop as -30 dB.
TEST_P(ThdAtTonesEndWindows, ReadTheFloorOfAnExactLoop)
{
    const float rate = GetParam();
    const int count = ThdAcTellSize(0, 100.0f, 10000.0f, kThdAcPlanTones, -30.0f);
    Stereo s(count);
    ThdAcGenerateOutput(s.left.data(), s.right.data(), count, rate, 0, 100.0f, 10000.0f,
                        kThdAcPlanTones, -30.0f);
    const Figures f = ThdAtThresholds(s, rate, -100.0f, 10.0f);
    ASSERT_FALSE(f.empty());
    ExpectAllBelow(f, 0, 2 * kThdAcTones, -116.0f);
}

// A recording that does not hold the tones of THD at a set of tones, and a nearby one that
// does, from the same generation.
struct ToneLossCase {
    std::string name;
    std::function<void(Stereo&)> withoutTones;
    std::function<void(Stereo&)> withTones;
};

void Silence(Stereo& s)
{
    std::fill(s.left.begin(), s.left.end(), 0.0f);
    std::fill(s.right.begin(), s.right.end(), 0.0f);
}

const ToneLossCase kToneLossCases[] = {
    // White noise of RMS 1e-3 (-60 dB); with the tones played beside it, THD+N is measured.
    {"WhiteNoiseAlone",
     [](Stereo& s) {
         Silence(s);
         NoiseOnBoth(1e-3)(s, 0.0f);
     },
     [](Stereo& s) { NoiseOnBoth(1e-3)(s, 0.0f); }},
    // 100 dB below the level played is no chain's gain; 40 dB below is.
    {"LoopHundredDecibelsDown", [](Stereo& s) { Gain(s.left, 1e-5); },
     [](Stereo& s) { Gain(s.left, 1e-2); }},
    {"LoopSeventyDecibelsUp", [](Stereo& s) { Gain(s.left, std::pow(10.0, 70.0 / 20.0)); },
     [](Stereo& s) { Gain(s.left, std::pow(10.0, 50.0 / 20.0)); }},
    {"Silence", Silence, [](Stereo&) {}},
};

class ThdAtTonesWithoutItsTones
    : public ::testing::TestWithParam<std::tuple<ToneLossCase, float>> {};

INSTANTIATE_TEST_SUITE_P(
    Recordings, ThdAtTonesWithoutItsTones,
    ::testing::Combine(::testing::ValuesIn(kToneLossCases),
                       ::testing::ValuesIn(ThdAtTonesRates())),
    [](const auto& param) {
        return std::get<0>(param.param).name + "At" +
               std::to_string(static_cast<int>(std::get<1>(param.param)));
    });

// Each tone must stand 20 dB clear of the noise around it in the loudest window of its step,
// within 60 dB of the level played there; otherwise the analysis gives no figure at all (it
// once read white noise alone as -51.8 dB, a loop 100 dB down as -216.8 dB).
TEST_P(ThdAtTonesWithoutItsTones, GiveNoFigureWhereANearbyRecordingDoes)
{
    const auto& [lossCase, rate] = GetParam();
    const int count = ThdAcTellSize(0, 100.0f, 10000.0f, kThdAcPlanTones, -30.0f);
    Stereo generated(count);
    ThdAcGenerateOutput(generated.left.data(), generated.right.data(), count, rate, 0, 100.0f,
                        10000.0f, kThdAcPlanTones, -30.0f);
    Stereo without = generated;
    lossCase.withoutTones(without);
    EXPECT_TRUE(ThdAtTones(without, rate).empty());
    Stereo with = generated;
    lossCase.withTones(with);
    const Figures figures = ThdAtTones(with, rate);
    ASSERT_FALSE(figures.empty());
    for (const float x : figures)
        EXPECT_TRUE(std::isfinite(x));
}

}  // namespace
}  // namespace testslib_test
