/*
 * Checks the transforms and the amplitude spectrum against results obtained without them. Random
 * input is transformed in place while a copy, taken beforehand, goes through a direct DFT sum in
 * long double; the two spectra are then compared bin by bin. The tolerance grows with the square
 * root of N. Amplitudes are checked on signals whose spectrum follows by hand.
 */
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "FftTestSupport.h"

namespace {

using LongComplex = std::complex<long double>;

// Bin k of the DFT of x, in long double.
LongComplex NaiveDftBin(const std::vector<LongComplex>& x, std::size_t k)
{
    const std::size_t n = x.size();
    LongComplex sum = 0;
    for (std::size_t t = 0; t < n; ++t) {
        // Taking k * t modulo n keeps the angle within one turn, so large products cost no
        // precision in the cosine and sine. For n 8, k 3 and t 5, 15 becomes 7, the same angle
        // less one turn.
        const long double phase =
            -2.0L * std::numbers::pi_v<long double> * static_cast<long double>((k * t) % n) / n;
        sum += x[t] * LongComplex(std::cos(phase), std::sin(phase));
    }
    return sum;
}

void ExpectBin(const FftComplex& got, const LongComplex& want, double tolerance,
               std::size_t n, std::size_t k)
{
    EXPECT_NEAR(got.re, static_cast<double>(want.real()), tolerance) << "N " << n << " bin " << k;
    EXPECT_NEAR(got.im, static_cast<double>(want.imag()), tolerance) << "N " << n << " bin " << k;
}

// Runs the transform on buf with size N and checks every bin against the DFT of x.
void TransformAndCompare(void (FFT::*transform)(FftComplex*), std::vector<FftComplex>& buf,
                         const std::vector<LongComplex>& x)
{
    const int n = static_cast<int>(buf.size());
    FFT fft;
    fft.size = n;
    (fft.*transform)(buf.data());
    EXPECT_EQ(fft.size, n);
    for (int k = 0; k < n; ++k)
        ExpectBin(buf[k], NaiveDftBin(x, k), 1e-12 * std::sqrt(n), n, k);
}

class FftTransformTest : public SpectralTest {};

}  // namespace

TEST_F(FftTransformTest, ComplexFftMatchesANaiveDft)
{
    for (int n : {1, 2, 4, 8, 16, 1024}) {
        std::vector<FftComplex> buf(n);
        std::vector<LongComplex> x(n);
        for (int i = 0; i < n; ++i) {
            buf[i] = {RandomValue(), RandomValue()};
            x[i] = {buf[i].re, buf[i].im};
        }
        TransformAndCompare(&FFT::ComplexFft, buf, x);
    }
}

TEST_F(FftTransformTest, RealFftGivesTheFullMirroredSpectrum)
{
    for (int n : {4, 8, 32, 1024}) {
        std::vector<FftComplex> buf(n);
        std::vector<LongComplex> x(n);
        for (int i = 0; i < n; ++i) {
            buf[i] = {RandomValue(), 99.0};  // imaginary parts are not input
            x[i] = buf[i].re;
        }
        TransformAndCompare(&FFT::RealFft, buf, x);
        // DC and Nyquist of a real signal are sums of real terms, so their imaginary parts must be
        // exactly zero, not just within tolerance.
        EXPECT_EQ(buf[0].im, 0.0);
        EXPECT_EQ(buf[n / 2].im, 0.0);
    }
}

TEST_F(FftTransformTest, RealFftOfALargeBlockMatchesANaiveDftAtSampleBins)
{
    const std::size_t n = 65536;
    std::vector<FftComplex> buf(n);
    std::vector<LongComplex> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        buf[i] = {RandomValue(), 0.0};
        x[i] = buf[i].re;
    }
    FFT fft;
    fft.size = static_cast<int>(n);
    fft.RealFft(buf.data());
    // Each naive bin costs 65536 terms, so a few stand for all: DC, Nyquist at 32768 with both
    // neighbours, and mirrored bins such as 65535, the conjugate of bin 1.
    for (std::size_t k : {0ul, 1ul, 777ul, 16384ul, 32767ul, 32768ul, 32769ul, 60000ul, 65535ul})
        ExpectBin(buf[k], NaiveDftBin(x, k), 1e-11 * std::sqrt(n), n, k);
}

TEST_F(FftTransformTest, AmplitudeSpectrumOfHandDerivedSignals)
{
    // DC and Nyquist are doubled like every other bin: 2/N |X[k]|.
    const int n = 64;
    // DC 0.5 gives X[0] = 32 over 64 samples, and 2/64 * 32 = 1.0. The 0.7 cosine splits between
    // bins 5 and 59, so |X[5]| is 22.4 and the amplitude 0.7.
    const struct {
        const char* name;
        double (*signal)(int);
        int bin;
        float amplitude;
    } cases[] = {
        {"DC 0.5", [](int) { return 0.5; }, 0, 1.0f},
        {"Nyquist 0.25", [](int t) { return t % 2 ? -0.25 : 0.25; }, 32, 0.5f},
        {"cosine 0.7 at bin 5",
         [](int t) { return 0.7 * std::cos(2 * std::numbers::pi * 5 * t / 64); }, 5, 0.7f},
        {"sine 0.3 at bin 31",
         [](int t) { return 0.3 * std::sin(2 * std::numbers::pi * 31 * t / 64); }, 31, 0.3f},
    };
    for (const auto& c : cases) {
        std::vector<FftComplex> buf(n);
        for (int t = 0; t < n; ++t)
            buf[t] = {c.signal(t), 0.0};
        // One place beyond the 33 bins up to Nyquist; its -1 must survive the call.
        std::vector<float> out(n / 2 + 2, -1.0f);
        FFT fft;
        fft.size = n;
        fft.AmplitudeSpectrum(buf.data(), out.data());
        for (int k = 0; k <= n / 2; ++k)
            EXPECT_NEAR(out[k], k == c.bin ? c.amplitude : 0.0f, 1e-6) << c.name << " bin " << k;
        EXPECT_EQ(out[n / 2 + 1], -1.0f) << c.name;
    }
}
