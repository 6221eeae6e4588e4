// The simulated device is the oracle of every measurement test: check it against a plain DFT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"
#include "tests/support/SimulatedDevice.h"

using namespace testsupport;

namespace {

constexpr double kPi = std::numbers::pi;

// Amplitude of the component at bin k of a block of n samples (k cycles in the block).
double ToneAmplitude(const float* x, int n, int k)
{
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
        re += x[i] * std::cos(2 * kPi * k * i / n);
        im -= x[i] * std::sin(2 * kPi * k * i / n);
    }
    return 2 * std::hypot(re, im) / n;
}

std::unique_ptr<CWaveformData> Tone(int n, float rate, int cycles, float levelDb)
{
    auto w = std::make_unique<CWaveformData>(n);
    w->sampleRate = rate;
    w->Zero(0, n);
    w->SelectChannel(2);
    w->AddSine(0, n, rate * cycles / n, levelDb, 0.0f);
    return w;
}

class SimulatedDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRuntimeRandom();
        ResetRandomTable();
    }
};

}  // namespace

TEST_F(SimulatedDevice, PolynomialHarmonicsMatchTheDft)
{
    const int n = 4096, k = 64;
    auto in = Tone(n, 48000.0f, k, -6.0f);
    DeviceImpairment dev;
    dev.left.polynomial = {0.05, 0.02};
    auto out = Simulate(*in, dev);
    double a = std::pow(10.0, -6.0 / 20.0);
    double fund = 0;
    double thd = PolynomialThd(dev.left.polynomial, a, &fund);
    double h2 = ToneAmplitude(out->left, n, 2 * k), h3 = ToneAmplitude(out->left, n, 3 * k);
    EXPECT_NEAR(ToneAmplitude(out->left, n, k), fund, 1e-5);
    EXPECT_NEAR(std::hypot(h2, h3) / fund, thd, 1e-5);
    EXPECT_NEAR(ToneAmplitude(out->right, n, 2 * k), 0.0, 1e-6);  // right channel untouched
}

TEST_F(SimulatedDevice, FiltersGainDelayAndCrosstalk)
{
    const int n = 8192, k = 1024;  // 6 kHz at 48 kHz
    const double fs = 48000;
    auto in = Tone(n, static_cast<float>(fs), k, 0.0f);
    in->Zero(0, n);
    in->SelectChannel(0);
    in->AddSine(0, n, static_cast<float>(fs * k / n), 0.0f, 0.0f);  // left only

    DeviceImpairment dev;
    dev.left.filters = {Biquad::FirstOrderLowPass(3000, fs)};
    dev.left.gainDb = -3.0;
    dev.right.crosstalkFromOther = 0.01;
    dev.right.delaySamples = 100;
    dev.tailSamples = 0;
    auto out = Simulate(*in, dev);
    ASSERT_EQ(out->count, static_cast<std::uint32_t>(n + 100));

    // Skip the filter's start-up: measure the last 4096 samples of the block (whole cycles).
    const int m = 4096, from = n - m;
    double expectDb = dev.left.filters[0].MagnitudeDb(fs * k / n, fs) - 3.0;
    EXPECT_NEAR(20 * std::log10(ToneAmplitude(out->left + from, m, m * k / n)), expectDb, 0.01);
    EXPECT_NEAR(20 * std::log10(ToneAmplitude(out->right + from + 100, m, m * k / n)),
                expectDb - 40.0, 0.01);
    EXPECT_EQ(out->right[50], 0.0f);  // delayed start
}

TEST_F(SimulatedDevice, NoiseDcAndQuantisation)
{
    const int n = 100000;
    auto in = std::make_unique<CWaveformData>(n);
    in->sampleRate = 48000;
    in->Zero(0, n);
    DeviceImpairment dev;
    dev.left.noiseRms = 0.001;
    dev.right.dcOffset = 0.25;
    dev.formatCode = 16;
    auto out = Simulate(*in, dev);
    double sum = 0, sq = 0;
    for (int i = 0; i < n; ++i) {
        sum += out->left[i];
        sq += double(out->left[i]) * out->left[i];
    }
    double rms = std::sqrt(sq / n - (sum / n) * (sum / n));
    // Noise plus the 16-bit quantisation noise (step^2 / 12).
    double step = 1.0 / 32768;
    EXPECT_NEAR(rms, std::sqrt(1e-6 + step * step / 12), 2e-5);
    EXPECT_EQ(out->right[7], 0.25f);
    EXPECT_EQ(std::nearbyint(out->left[123] * 32768.0), out->left[123] * 32768.0);
}

// The typical card's band limit: flat audio band, AC-coupling loss at the bottom, the anti-alias
// filter's transition and stop band at the top, each through both passes (out and in).
TEST_F(SimulatedDevice, BandLimitedCardPassesTheAudioBandAndStopsTheTop)
{
    const BandLimit card = BandLimit::TypicalCard();
    // One pass of a first-order high-pass at fc: 10 log10(1 + (fc / f)^2) dB down.
    const auto couplingDb = [](double f) { return -10 * std::log10(1 + (5.0 / f) * (5.0 / f)); };
    struct Case {
        int rate;
        int freq;              // Hz, whole cycles in one second
        double expectDb;       // change through the card, both passes
        double toleranceDb;
    };
    const Case cases[] = {
        {44100, 20, 2 * couplingDb(20), 0.002},         // AC coupling at the band's bottom
        {48000, 1000, 2 * couplingDb(1000), 0.001},     // flat
        {44100, 19999, 2 * couplingDb(19999), 0.001},   // flat to 0.4535 of the rate
        {48000, 22080, 2 * card.PassMagnitudeDb(22080, 48000), 0.01},  // 0.46 of the rate
        {44100, 20507, 2 * card.PassMagnitudeDb(20507, 44100), 0.01},  // 0.465 of the rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.freq) + " Hz at " + std::to_string(c.rate));
        const int n = 2 * c.rate;
        auto in = Tone(n, static_cast<float>(c.rate), c.freq * 2, -6.0f);
        DeviceImpairment dev;
        dev.bandLimit = card;
        auto out = Simulate(*in, dev);
        // One second from the middle: the coupling's start-up has died away, and the low-pass
        // sees the signal on both sides.
        const float* block = out->left + c.rate / 2;
        const double inDb = 20 * std::log10(ToneAmplitude(in->left + c.rate / 2, c.rate, c.freq));
        const double outDb = 20 * std::log10(ToneAmplitude(block, c.rate, c.freq));
        EXPECT_NEAR(outDb - inDb, c.expectDb, c.toleranceDb);
        EXPECT_NEAR(ToneAmplitude(out->right + c.rate / 2, c.rate, c.freq),
                    ToneAmplitude(block, c.rate, c.freq), 1e-9) << "both channels";
    }
    EXPECT_NEAR(card.PassMagnitudeDb(22080, 48000), -0.67, 0.05) << "into the transition band";

    // 100 dB down per pass from 0.477 of the rate to half the rate; a tone there arrives far
    // below a 24-bit step.
    for (double share = 0.477; share <= 0.5; share += 0.0005)
        EXPECT_LE(card.PassMagnitudeDb(share * 48000, 48000), -99.0) << share;
    const int rate = 48000, n = 2 * rate, top = 23500;
    auto in = Tone(n, static_cast<float>(rate), top * 2, -6.0f);
    DeviceImpairment dev;
    dev.bandLimit = card;
    auto out = Simulate(*in, dev);
    EXPECT_LT(20 * std::log10(ToneAmplitude(out->left + rate / 2, rate, top)), -6.0 - 180.0);
}

TEST_F(SimulatedDevice, BandLimitAddsNoDelay)
{
    const int n = 4000, at = 2000;
    auto in = std::make_unique<CWaveformData>(n);
    in->sampleRate = 44100;
    in->Zero(0, n);
    in->left[at] = 1.0f;
    DeviceImpairment dev;
    dev.bandLimit = BandLimit::TypicalCard();
    auto out = Simulate(*in, dev);
    const float* peak = std::max_element(out->left, out->left + n);
    EXPECT_EQ(peak - out->left, at);
    EXPECT_NEAR(*peak, 0.465 / 0.5, 0.01) << "its height the share of the band it passes";
}
