/*
 * Checks the amplitude spectra of the FFT class, averaged, plain and windowed, and their
 * conversion to dB. The inputs are tones that fall exactly on a bin, constants or random values,
 * so the expected level has a closed form or comes from a second route to the same result.
 * Interior bins read 2|X|/N, while DC and Nyquist read re/N and keep their sign. Tests of
 * IppAmplitudeSpectrum, SpectrumToDb and KaiserWindowComplex set the size field first; the
 * averaged and windowed calls take n as an argument and leave it in size.
 */
#include <cstdint>
#include <cmath>
#include <numbers>
#include <vector>

#include "FftTestSupport.h"
#include "core/Level.h"

namespace {

class AmplitudeSpectraTest : public SpectralTest {};

// The phase is computed from the index, so no rounding error builds up over a long signal. With
// cyclesPerSample = bin / n the tone makes whole cycles in any n successive samples, which keeps
// it on the bin in every frame.
std::vector<float> Tone(int count, double amplitude, double cyclesPerSample)
{
    std::vector<float> x(count);
    for (int i = 0; i < count; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * cyclesPerSample * i));
    return x;
}

}  // namespace

TEST_F(AmplitudeSpectraTest, AveragedSpectrumReadsAFullScaleToneOnABinAsZeroDb)
{
    const int n = 4096;
    const int bin = 300;
    const int count = 48000;
    const std::vector<float> left = Tone(count, 1.0, static_cast<double>(bin) / n);
    const std::vector<float> right(count, 0.0f);
    for (float beta : {4.0f, 9.0f, 16.0f}) {
        // One element more than the n / 2 + 1 bins, so that the last 5.0f shows whether the call
        // stays inside its range.
        std::vector<float> outLeft(n / 2 + 2, 5.0f), outRight(n / 2 + 2, 5.0f);
        // With hop 1024 the signal holds (48000 - 4096) / 1024 + 1 = 43 frames, the division
        // rounding down; the samples left over do not fill another frame.
        SharedFft.AveragedSpectrum2(left.data(), right.data(), count, n / 4, outLeft.data(),
                                    outRight.data(), n, beta, true, true);
        EXPECT_EQ(SharedFft.size, n);
        EXPECT_NEAR(outLeft[bin], 0.0f, 1e-4) << beta;
        // The main lobe of the window reaches only about 5 bins to each side even at beta 16, so
        // 40 bins away just side lobes remain.
        EXPECT_LT(outLeft[bin + 40], -60.0f) << beta;
        EXPECT_EQ(outRight[bin], -400.0f) << beta;
        EXPECT_EQ(outLeft[n / 2 + 1], 5.0f) << "written past the spectrum";
        EXPECT_EQ(outRight[n / 2 + 1], 5.0f) << "written past the spectrum";
    }
}

TEST_F(AmplitudeSpectraTest, AveragedSpectrumKeepsTheSignOfDc)
{
    const int n = 1024;
    const std::vector<float> left(2 * n, -0.25f);
    const std::vector<float> right(2 * n, 0.5f);
    std::vector<float> outLeft(n / 2 + 1), outRight(n / 2 + 1);
    FFT fft;
    fft.AveragedSpectrum2(left.data(), right.data(), 2 * n, n / 2, outLeft.data(),
                          outRight.data(), n, 9.0f, false, true);
    EXPECT_NEAR(outLeft[0], -0.25f, 1e-5);  // DC is re/N with a unit-mean window: not doubled
    EXPECT_NEAR(outRight[0], 0.5f, 1e-5);
    fft.AveragedSpectrum2(left.data(), right.data(), 2 * n, n / 2, outLeft.data(),
                          outRight.data(), n, 9.0f, true, true);
    // A negative amplitude has no level in dB and goes to the floor, while the positive DC of the
    // other channel converts normally.
    EXPECT_EQ(outLeft[0], -400.0f);
    EXPECT_NEAR(outRight[0], AmplitudeToDb(0.5f), 1e-3);
}

TEST_F(AmplitudeSpectraTest, AveragedSpectrumCountsOnlyCompleteFrames)
{
    // DC of 1 over the first n samples only: frame 0 reads 1.0 at DC, frame 1 reads the part of
    // the unit-mean window over its first n - hop samples.
    const int n = 512;
    const int hop = 128;
    // The buffer is longer than every sampleCount below, so the number of frames follows from the
    // argument alone.
    std::vector<float> x(n + 2 * hop, 0.0f);
    std::fill(x.begin(), x.begin() + n, 1.0f);
    std::vector<float> window(n);
    MakeKaiserWindow(window.data(), n, 6.0f, kWindowUnitMean);
    // Frame 1 starts at sample 128 and sees ones only in its first 512 - 128 = 384 samples; its DC
    // is therefore the sum of those weights over n.
    double overlap = 0;
    for (int i = 0; i < n - hop; ++i)
        overlap += window[i];
    // 512 and 639 samples both give one frame, since (639 - 512) / 128 rounds down to 0. With 640
    // there are two, and DC is their mean.
    const struct {
        int sampleCount;
        double dc;
    } cases[] = {{n, 1.0}, {n + hop - 1, 1.0}, {n + hop, (1.0 + overlap / n) / 2}};
    for (const auto& c : cases) {
        std::vector<float> outLeft(n / 2 + 1), outRight(n / 2 + 1);
        SharedFft.AveragedSpectrum2(x.data(), x.data(), c.sampleCount, hop, outLeft.data(),
                                    outRight.data(), n, 6.0f, false, true);
        EXPECT_NEAR(outLeft[0], c.dc, 1e-5) << c.sampleCount;
        EXPECT_EQ(outLeft, outRight) << c.sampleCount;
    }
    // Fewer samples than one frame: no frame, no value.
    std::vector<float> outLeft(n / 2 + 1, 3.0f), outRight(n / 2 + 1, 3.0f);
    SharedFft.AveragedSpectrum2(x.data(), x.data(), n - 1, hop, outLeft.data(), outRight.data(),
                                n, 6.0f, true, true);
    EXPECT_EQ(outLeft, std::vector<float>(n / 2 + 1, -400.0f));
}

TEST_F(AmplitudeSpectraTest, IppAmplitudeSpectrumOfHandDerivedFrames)
{
    const int n = 32;
    FFT fft;
    fft.size = n;
    IppRealFft transform;
    transform.Init(n);
    std::vector<double> frame(n), work(n + 2);
    std::vector<float> out(n / 2 + 1);
    // A constant, a cosine on bin 3 and an alternating term, which is the Nyquist bin. Bin 3 sums
    // to 0.75 * 16 = 12, and times 2/32 that is 0.75; bin 16 sums to 0.1 * 32 = 3.2, and over 32
    // that is 0.1.
    for (int t = 0; t < n; ++t)
        frame[t] = -0.5 + 0.75 * std::cos(2 * std::numbers::pi * 3 * t / n) + (t % 2 ? -0.1 : 0.1);
    fft.IppAmplitudeSpectrum(frame.data(), out.data(), transform, work.data());
    for (int k = 0; k <= n / 2; ++k) {
        const float want = k == 0 ? -0.5f : k == 3 ? 0.75f : k == n / 2 ? 0.1f : 0.0f;
        EXPECT_NEAR(out[k], want, 1e-6) << k;
    }
}

TEST_F(AmplitudeSpectraTest, IppAmplitudeSpectrumIsTheFormulaOfEachBinExactly)
{
    // Bins are taken several at a time where the machine allows: each must still be the float
    // square root of re^2 + im^2 (summed in double, rounded to float), times 2/N in double, to
    // the last bit, also in the bins left over at the end.
    for (const int n : {8, 16, 64, 1024}) {
        FFT fft;
        fft.size = n;
        IppRealFft transform;
        transform.Init(static_cast<std::uint32_t>(n));
        std::vector<double> frame(n), work(n + 2), packed(n + 2);
        for (int t = 0; t < n; ++t)
            frame[t] = RandomValue();
        std::vector<float> out(n / 2 + 1);
        fft.IppAmplitudeSpectrum(frame.data(), out.data(), transform, work.data());
        // The same frame is transformed again, so the comparison relies on the call above leaving
        // its input unchanged. The packed result holds re and im of bin k at 2k and 2k + 1, hence
        // n + 2 doubles.
        transform.Forward(frame.data(), packed.data());
        // There are 3, 7, 31 and 511 interior bins: odd counts, so taking them in pairs or fours
        // leaves a remainder.
        for (int k = 1; k < n / 2; ++k) {
            const double re = packed[2 * k];
            const double im = packed[2 * k + 1];
            const float root = std::sqrt(static_cast<float>(re * re + im * im));
            ASSERT_EQ(out[k], static_cast<float>(2.0 / n * root)) << n << " bin " << k;
        }
        EXPECT_EQ(out[0], static_cast<float>(packed[0] / n));
        EXPECT_EQ(out[n / 2], static_cast<float>(packed[n] / n));
    }
}

TEST_F(AmplitudeSpectraTest, WindowedSpectrumReadsAToneThroughTheWindowMean)
{
    const int n = 1024;
    const int bin = 100;
    const float beta = 12.0f;
    std::vector<float> x = Tone(n, 0.5, static_cast<double>(bin) / n);
    // The RMS-normalised window's mean scales a tone on a bin.
    std::vector<FftComplex> ones(n, FftComplex{1.0, 0.0});
    FFT probe;
    probe.size = n;
    // Windowing a block of ones leaves the weights themselves in re, which gives the mean without
    // a second window formula.
    probe.KaiserWindowComplex(ones.data(), beta);
    double mean = 0;
    for (const FftComplex& w : ones)
        mean += w.re / n;

    std::vector<float> out(n / 2 + 1), outDb(n / 2 + 1);
    SharedFft.WindowedAmplitudeSpectrum(x.data(), out.data(), n, beta, false);
    EXPECT_EQ(SharedFft.size, n);
    EXPECT_NEAR(out[bin], 0.5 * mean, 1e-5);
    EXPECT_LT(out[bin + 30], 1e-6f);
    // The last sample of the block does not contribute.
    x[n - 1] = 1000.0f;
    // The linear spectrum was taken before the last sample changed, so agreement in all bins shows
    // that the 1000 had no effect.
    SharedFft.WindowedAmplitudeSpectrum(x.data(), outDb.data(), n, beta, true);
    for (int k = 0; k <= n / 2; ++k)
        EXPECT_NEAR(outDb[k], AmplitudeToDb(out[k]), 1e-3) << k;
}

TEST_F(AmplitudeSpectraTest, TwoChannelWindowedSpectrumEqualsTwoSingleOnes)
{
    const int n = 256;
    std::vector<float> left(n), right(n);
    for (int i = 0; i < n; ++i) {
        left[i] = static_cast<float>(RandomValue());
        right[i] = static_cast<float>(RandomValue());
    }
    std::vector<float> l1(n / 2 + 1), r1(n / 2 + 1), l2(n / 2 + 1), r2(n / 2 + 1);
    SharedFft.WindowedAmplitudeSpectrum(left.data(), l1.data(), n, 5.0f, true);
    SharedFft.WindowedAmplitudeSpectrum(right.data(), r1.data(), n, 5.0f, true);
    // Cleared so that the check of size below can't pass on the value left by the single-channel
    // calls.
    SharedFft.size = 0;
    SharedFft.WindowedAmplitudeSpectrum2(left.data(), right.data(), l2.data(), r2.data(), n, 5.0f,
                                         true);
    EXPECT_EQ(SharedFft.size, n);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

TEST_F(AmplitudeSpectraTest, SpectrumToDbConvertsBinsUpToNyquist)
{
    FFT fft;
    fft.size = 4;
    // Size 4 has bins 0 to 2; the fourth value lies past Nyquist and must stay as it is.
    std::vector<float> s = {1.0f, 0.1f, 0.0f, 7.0f};
    fft.SpectrumToDb(s.data());
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    EXPECT_NEAR(s[1], -20.0f, 1e-5);
    EXPECT_EQ(s[2], -400.0f);
    EXPECT_EQ(s[3], 7.0f);
}
