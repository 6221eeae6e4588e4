// The averaged spectrum of the WAV spectrum view against a naive DFT of independently built
// windows, against the levels a sine and white noise must read, and the parameters and texts of
// the options.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "core/Transform.h"
#include "engine/dsp/AveragedSpectrum.h"
#include "platform/dsp/IppRealFft.h"
#include "platform/dsp/TransformCount.h"
#include "tests/engine/dsp/FftTestSupport.h"

namespace {

using Signal = std::vector<float>;

// The window from its definition: cosine windows sampled at the half points, Kaiser spanning
// every point; unit RMS, times the padding factor.
std::vector<double> ReferenceWindow(int kind, int length, double beta, int padding)
{
    // Power series of the modified Bessel function I0: term is (x/2)^k / k! and its square is
    // added. For x = 2 the squares 1 + 1 + 0.25 + 0.028 already come to 2.278 of about 2.280, so
    // 200 terms are ample for the beta used here.
    auto besselI0 = [](double x) {
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 200; ++k) {
            term *= (x / 2) / k;
            sum += term * term;
        }
        return sum;
    };
    // A kind that matches none of the branches below keeps these ones, which is the rectangular
    // window.
    std::vector<double> w(static_cast<std::size_t>(length), 1.0);
    for (int i = 0; i < length; ++i) {
        // The half point makes the cosine windows symmetric without reaching phase 0. The Kaiser
        // argument t instead runs from exactly -1 at i = 0 to 1 at the last point, so length must
        // be at least 2.
        const double phase = 2 * std::numbers::pi * (i + 0.5) / length;
        const double t = 2.0 * (i - (length - 1) / 2.0) / (length - 1);
        double& v = w[static_cast<std::size_t>(i)];
        if (kind == kSpectrumWindowHamming)
            v = 0.54 - 0.46 * std::cos(phase);
        else if (kind == kSpectrumWindowHann)
            v = 0.5 - 0.5 * std::cos(phase);
        else if (kind == kSpectrumWindowKaiser)
            v = besselI0(beta * std::sqrt(std::max(0.0, 1 - t * t))) / besselI0(beta);
    }
    // Dividing by the root of the mean square gives unit RMS. The padding factor makes up for the
    // later 2/N, where N = length * padding although only length samples carry signal; without it
    // a tone would read lower by that factor.
    double squares = 0;
    for (double v : w)
        squares += v * v;
    const double scale = padding / std::sqrt(squares / length);
    for (double& v : w)
        v *= scale;
    return w;
}

// sqrt(mean over frames of |X_k|^2) * 2/N by the defining sum, in long double.
std::vector<double> NaiveAveragedSpectrum(const Signal& x, int length, int hop, int padding, int kind, double beta)
{
    // The zeros of the padding add nothing to the sum, so the inner loop stops at length and only
    // the angle uses the padded n.
    const int n = length * padding;
    const std::vector<double> w = ReferenceWindow(kind, length, beta, padding);
    // Only complete frames count: 300 samples with length 64 and hop 24 give 236 / 24 + 1 = 10.
    // The signal must hold at least one frame, because the division rounds toward zero and would
    // still yield a frame for a slightly shorter one.
    const int frames = (static_cast<int>(x.size()) - length) / hop + 1;
    std::vector<double> out(static_cast<std::size_t>(n / 2 + 1), 0.0);
    for (int k = 0; k <= n / 2; ++k) {
        long double power = 0;
        for (int f = 0; f < frames; ++f) {
            long double re = 0, im = 0;
            for (int i = 0; i < length; ++i) {
                const long double v = w[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(f * hop + i)];
                const long double a = 2 * std::numbers::pi_v<long double> * k * i / n;
                re += v * std::cos(a);
                im -= v * std::sin(a);
            }
            power += re * re + im * im;
        }
        // Power is averaged over the frames before the root is taken, so phase and sign are lost.
        // The factor 2/n applies to every bin, DC and Nyquist included.
        out[static_cast<std::size_t>(k)] = static_cast<double>(std::sqrt(power / frames) * 2 / n);
    }
    return out;
}

// The seed fixes the sequence, so repeated calls with the same arguments give the same signal.
Signal Uniform(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Signal s(static_cast<std::size_t>(count));
    for (float& v : s)
        v = value(random);
    return s;
}

Signal Sine(int count, double cyclesPerSample, double amplitude = 1.0)
{
    Signal s(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * cyclesPerSample * i));
    return s;
}

// One channel through ComputeAveragedSpectrum.
std::vector<float> Averaged(const Signal& x, int length, int hop, int padding, int kind, float beta, bool toDb)
{
    // Prefilled with -1, which no linear amplitude can be, so a bin left unwritten stands out in
    // linear output.
    std::vector<float> row(static_cast<std::size_t>(length * padding / 2 + 1), -1.0f);
    const float* channels[] = {x.data()};
    float* rows[] = {row.data()};
    ComputeAveragedSpectrum(channels, static_cast<int>(x.size()), 1, hop, rows, length, padding, kind, beta, toDb,
                            nullptr);
    return row;
}

class AveragedSpectrumTest : public SpectralTest {};

TEST_F(AveragedSpectrumTest, MatchesTheNaiveDftForEveryWindowAndPadding)
{
    // Noise fills all bins, while the sine at 5.3 cycles per frame falls between two bins and so
    // exercises the leakage of each window.
    const Signal left = Uniform(300, 1);
    const Signal right = Sine(300, 5.3 / 64, 0.5);
    constexpr int kLength = 64;
    constexpr int kHop = 24;
    for (int kind = 0; kind < 4; ++kind) {
        for (int padding : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "window " << kind << " padding " << padding);
            const int bins = kLength * padding / 2 + 1;
            std::vector<float> rowL(static_cast<std::size_t>(bins) + 1, 77.0f);  // last: sentinel
            std::vector<float> rowR(static_cast<std::size_t>(bins) + 1, 77.0f);
            const float* channels[] = {left.data(), right.data()};
            float* rows[] = {rowL.data(), rowR.data()};
            const int frames = ComputeAveragedSpectrum(channels, 300, 2, kHop, rows, kLength, padding, kind, 6.5f,
                                                       false, nullptr);
            // The returned count is per channel: 10 here, not 20 for the two channels.
            EXPECT_EQ(frames, (300 - 64) / 24 + 1);
            EXPECT_EQ(rowL.back(), 77.0f);
            EXPECT_EQ(rowR.back(), 77.0f);
            const auto refL = NaiveAveragedSpectrum(left, kLength, kHop, padding, kind, 6.5);
            const auto refR = NaiveAveragedSpectrum(right, kLength, kHop, padding, kind, 6.5);
            for (int k = 0; k < bins; ++k) {
                const auto i = static_cast<std::size_t>(k);
                // An absolute part for bins near zero plus a relative part for the large ones,
                // since the rows are float and the reference is double.
                EXPECT_NEAR(rowL[i], refL[i], 2e-5 + 2e-5 * refL[i]) << "bin " << k;
                EXPECT_NEAR(rowR[i], refR[i], 2e-5 + 2e-5 * refR[i]) << "bin " << k;
            }
        }
    }
}

TEST_F(AveragedSpectrumTest, DbOutputIsTwentyLogOfTheAmplitudeWithTheFloorForSilence)
{
    const Signal x = Uniform(500, 7);
    const auto linear = Averaged(x, 128, 32, 2, kSpectrumWindowHann, 0, false);
    const auto db = Averaged(x, 128, 32, 2, kSpectrumWindowHann, 0, true);
    for (std::size_t k = 0; k < linear.size(); ++k)
        EXPECT_NEAR(db[k], 20 * std::log10(linear[k]), 1e-3) << k;
    // Silence has no logarithm; each bin must read exactly the floor instead of minus infinity.
    const auto silent = Averaged(Signal(500, 0.0f), 128, 32, 1, kSpectrumWindowKaiser, 9, true);
    for (float v : silent)
        EXPECT_EQ(v, -400.0f);
}

// A full-scale sine on bin 100 of every frame: the coherent gain of the unit-RMS window.
TEST_F(AveragedSpectrumTest, FullScaleSineOnABinReadsTheWindowsCoherentGain)
{
    struct Case {
        int window;
        int padding;
        double db;
    };
    // The mean of the window over its RMS. Hann has mean 0.5 and mean square 0.375; Hamming has
    // mean 0.54 and mean square 0.54^2 + 0.46^2 / 2 = 0.3974.
    const double hann = 20 * std::log10(0.5 / std::sqrt(0.375));                    // -1.761
    const double hamming = 20 * std::log10(0.54 / std::sqrt(0.54 * 0.54 + 0.46 * 0.46 / 2));  // -1.344
    const Case cases[] = {
        {kSpectrumWindowRectangular, 1, 0.0}, {kSpectrumWindowRectangular, 4, 0.0},
        {kSpectrumWindowHann, 1, hann},       {kSpectrumWindowHann, 2, hann},
        {kSpectrumWindowHamming, 1, hamming},
    };
    constexpr int kLength = 4096;
    // Exactly 100 cycles per frame, so the level doesn't depend on where a frame starts.
    const Signal x = Sine(48000, 100.0 / kLength);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << " padding " << c.padding);
        const auto row = Averaged(x, kLength, kLength / 2, c.padding, c.window, 0, true);
        // Padding makes the bins finer, so the same frequency moves from bin 100 to bin 200 at
        // factor 2 and 400 at factor 4.
        EXPECT_NEAR(row[static_cast<std::size_t>(100 * c.padding)], c.db, 0.01);
    }
    // Checks the formula for the expected value itself against the known figure.
    EXPECT_NEAR(hann, -1.76, 0.005);
}

// White noise of RMS 0.1: half the summed squared amplitudes is the mean square, times the
// padding factor (padded bins sample the same spectrum P times as densely).
TEST_F(AveragedSpectrumTest, WhiteNoiseKeepsItsPowerByParseval)
{
    std::mt19937 random(42);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    // With length 1024 and hop 512 this gives 186 frames, enough averaging to hold the result
    // within the 5 percent allowed below.
    Signal x(96000);
    for (float& v : x)
        v = gauss(random);
    for (int window = 0; window < 4; ++window) {
        for (int padding : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "window " << window << " padding " << padding);
            const auto row = Averaged(x, 1024, 512, padding, window, 9, false);
            // DC and Nyquist are doubled like the other bins and so count twice here. Without
            // padding that is 2 parts in 1024 of the power, far below the tolerance.
            double sum = 0;
            for (float a : row)
                sum += static_cast<double>(a) * a / 2;
            EXPECT_NEAR(std::sqrt(sum / padding), 0.1, 0.005);
        }
    }
}

TEST_F(AveragedSpectrumTest, SignalShorterThanOneFrameGivesNoFrameAndTheFloor)
{
    const Signal x = Uniform(1000, 3);
    // 2048 / 2 + 1 bins. The value 5 must be gone afterwards: with no frame the row is still
    // filled, with the floor.
    std::vector<float> row(1025, 5.0f);
    const float* channels[] = {x.data()};
    float* rows[] = {row.data()};
    EXPECT_EQ(ComputeAveragedSpectrum(channels, 1000, 1, 1024, rows, 2048, 1, kSpectrumWindowHann, 0, true, nullptr), 0);
    for (float v : row)
        EXPECT_EQ(v, -400.0f);
    EXPECT_EQ(SpectrumFrameCount(2047, 2048, 1024), 0);
    EXPECT_EQ(SpectrumFrameCount(2048, 2048, 1024), 1);
    // One sample short of the third frame: (4095 - 2048) / 1024 rounds down to 1, which makes two
    // frames.
    EXPECT_EQ(SpectrumFrameCount(4095, 2048, 1024), 2);
    EXPECT_EQ(SpectrumFrameCount(4096, 2048, 1024), 3);
}

// Records the percentages without a window.
class PercentLog : public ProgressWindow {
public:
    // Holds only a reference, so the vector must outlive the window.
    explicit PercentLog(std::vector<int>& log) : log_(log) {}
    void SetText(const char*) override {}
    void SetPos(int percent) override { log_.push_back(percent); }
    void AnimateTo(int, float) override {}
    void StopAnimation() override {}
    void EnableDialog(bool) override {}
    void MoveUp(int) override {}

private:
    std::vector<int>& log_;
};

TEST_F(AveragedSpectrumTest, ProgressCountsFramesOfAllChannelsRoundedHalfUp)
{
    std::vector<int> log;
    SetProgressWindowFactory([&](CWnd*) { return std::make_unique<PercentLog>(log); });
    CWnd* owner = reinterpret_cast<CWnd*>(&log);  // any non-null owner: the factory ignores it
    CTransform progress;
    progress.Begin(owner);
    // Drops whatever was reported while the progress began, leaving only the values of the
    // spectrum call.
    log.clear();
    const Signal x = Uniform(64 + 7 * 32, 9);  // 8 frames
    std::vector<float> a(65), b(65);
    const float* channels[] = {x.data(), x.data()};
    float* rows[] = {a.data(), b.data()};
    ComputeAveragedSpectrum(channels, static_cast<int>(x.size()), 2, 32, rows, 64, 1, 0, 0, false, &progress);
    progress.End();
    // The factory captures the local log by reference and must not stay installed after the test
    // returns.
    SetProgressWindowFactory(nullptr);
    // (c * 8 + k) * 100 / 16: 0, 6.25, 12.5, 18.75, ... -> 0, 6, 13, 19, 25, 31, 38, 44, 50, ...,
    // then 100 when the frames are done.
    const std::vector<int> expected = {0, 6, 13, 19, 25, 31, 38, 44, 50, 56, 63, 69, 75, 81, 88, 94, 100};
    EXPECT_EQ(log, expected);
}

// Every phase asks: before each of the 16 frames (call k stops before frame k), after the last
// frame (17), then per channel before the averaging (18, 20) and the conversion to dB (19, 21) of
// its bins, a block of at most 2^20 each here.
TEST_F(AveragedSpectrumTest, StopRequestEndsTheWorkInEveryPhase)
{
    const Signal x = Uniform(64 + 7 * 32, 9);  // 8 frames a channel, 16 in all
    std::vector<float> a(65), b(65);
    const float* channels[] = {x.data(), x.data()};
    float* rows[] = {a.data(), b.data()};
    constexpr int kFrames = 16;
    // 16 frames, one question after them and two for each of the two channels make 21. The dB
    // questions come only because the calls below request dB output.
    constexpr int kAsks = kFrames + 1 + 2 * 2;
    for (int stopAt = 1; stopAt <= kAsks; ++stopAt) {
        SCOPED_TRACE(stopAt);
        int asked = 0;
        ResetTransformTallies();
        // The callback returns true just once. If the work went on and asked again, asked would
        // end above stopAt and the check below would fail.
        const int frames = ComputeAveragedSpectrum(channels, static_cast<int>(x.size()), 2, 32, rows, 64, 1, 0, 0,
                                                   true, nullptr, [&] { return ++asked == stopAt; });
        EXPECT_EQ(frames, kSpectrumStopped);
        EXPECT_EQ(asked, stopAt);
        const std::vector<TransformTally> tallies = TransformTallies();
        const std::uint64_t transforms = tallies.empty() ? 0 : tallies[0].count;
        // Stopping at question 1 leaves no transform done and at question 5 four; from question 17
        // on all 16 have run.
        EXPECT_EQ(transforms, static_cast<std::uint64_t>(std::min(stopAt - 1, kFrames)));
    }
    int asked = 0;
    // The same call with a callback that would stop only at question 22. It must finish with 8
    // frames per channel, which also proves that 21 is the full count and that the loop above
    // reached every question.
    EXPECT_EQ(ComputeAveragedSpectrum(channels, static_cast<int>(x.size()), 2, 32, rows, 64, 1, 0, 0, true, nullptr,
                                      [&] { return ++asked > kAsks; }),
              8);
    EXPECT_EQ(asked, kAsks);
}

// The plan of a transform larger than the measurements use goes when the spectrum ends, done or
// stopped; the smaller ones stay for the next call.
TEST_F(AveragedSpectrumTest, PlansOfLargeSpectraAreNotKept)
{
    // order is the base-2 logarithm of length * padding: 2^18 * 8 = 2^21 gives 21. Among these
    // cases order 20 is still kept, even when stopped, and order 21 is not.
    const struct {
        int length, padding, order;
        bool stop, kept;
    } cases[] = {
        {1024, 1, 10, false, true},
        {1 << 20, 1, 20, true, true},
        {1 << 18, 8, 21, false, false},
        {1 << 18, 8, 21, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " x " << c.padding << (c.stop ? " stopped" : ""));
        // Clears plans left by earlier tests or cases, which could otherwise decide the cached
        // check.
        ResetRealFftPlans();
        // One sample more than a frame, with a hop of half a frame, gives exactly one frame, so
        // even the largest case runs a single transform.
        const Signal x = Uniform(c.length + 1, 5);
        std::vector<float> row(static_cast<std::size_t>(c.length) * c.padding / 2 + 1);
        const float* channels[] = {x.data()};
        float* rows[] = {row.data()};
        int asked = 0;
        const int frames = ComputeAveragedSpectrum(channels, static_cast<int>(x.size()), 1, c.length / 2, rows,
                                                   c.length, c.padding, kSpectrumWindowHann, 0, true, nullptr,
                                                   [&] { return c.stop && ++asked == 1; });
        EXPECT_EQ(frames, c.stop ? kSpectrumStopped : 1);
        EXPECT_EQ(RealFftPlanCached(c.order), c.kept);
    }
}

TEST(SpectrumParameters, IndicesGiveLengthHopPaddingAndBins)
{
    struct Row {
        int size, overlap, padding;
        std::int32_t length, hop, factor, transform, bins;
    };
    // Each overlap step halves the hop, starting from half the length: 65536 at index 2 gives
    // 65536 / 8 = 8192. The padding index is a power of two, so index 3 means factor 8. The
    // transform size is length times factor, and the bins are half of it plus one.
    const Row table[] = {
        {0, 0, 0, 128, 64, 1, 128, 65},
        {7, 1, 0, 16384, 4096, 1, 16384, 8193},
        {7, 0, 0, 16384, 8192, 1, 16384, 8193},
        {9, 2, 1, 65536, 8192, 2, 131072, 65537},
        {11, 3, 2, 262144, 16384, 4, 1048576, 524289},
        {12, 0, 0, 1048576, 524288, 1, 1048576, 524289},
        {15, 3, 3, 8388608, 524288, 8, 67108864, 33554433},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(testing::Message() << r.size << "/" << r.overlap << "/" << r.padding);
        const SpectrumAnalysisParameters p = SpectrumParametersFor(r.size, r.overlap, r.padding);
        EXPECT_EQ(p.frameLength, r.length);
        EXPECT_EQ(p.hop, r.hop);
        EXPECT_EQ(p.paddingFactor, r.factor);
        EXPECT_EQ(p.transformSize, r.transform);
        EXPECT_EQ(p.binCount, r.bins);
    }
    // Every listed length is a power of two, ascending, from 128 to 8388608 without 524288.
    for (int i = 1; i < kSpectrumSizeCount; ++i) {
        // Starts at index 1 to compare with the length before; the first length, 128, is covered
        // by the table. Size indices up to 11 give 128 * 2^i, and from 12 on one doubling more
        // because 524288 is left out.
        EXPECT_GT(kSpectrumFrameLengths[i], kSpectrumFrameLengths[i - 1]);
        // A power of two has a single bit set, so clearing the lowest set bit must leave zero.
        EXPECT_EQ(kSpectrumFrameLengths[i] & (kSpectrumFrameLengths[i] - 1), 0);
        EXPECT_NE(kSpectrumFrameLengths[i], 524288);
    }
}

TEST(SpectrumParameters, ResolutionTextsKeepTheirDigits)
{
    struct Row {
        float rate;
        int length;
        const char* text;
    };
    // The value is rate / length. 44100 / 128 = 344.5 is shown as a whole number, while smaller
    // values are rounded to two significant digits: 44100 / 16384 = 2.69 gives 2.7 and 96000 /
    // 1048576 = 0.0916 gives 0.092.
    const Row table[] = {
        {44100, 128, "345"},       {44100, 16384, "2.7"},  {44100, 262144, "0.17"},
        {44100, 4194304, "0.011"}, {48000, 4096, "12"},    {48000, 8192, "5.9"},
        {96000, 1048576, "0.092"}, {192000, 8388608, "0.023"},
    };
    for (const Row& r : table)
        EXPECT_EQ(SpectrumResolutionText(r.rate, r.length), r.text) << r.rate << " / " << r.length;
}

}  // namespace
