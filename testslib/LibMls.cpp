// Impulse response by cross-correlation with a maximum-length sequence of period 2^18 - 1.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "testslib/LibFft.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibTests.h"

namespace testslib {

namespace {

constexpr int kCorrelationSize = 524288; // twice the period: linear correlation at every lag
constexpr int kResponseLength = 1024;
constexpr int kPeakIndex = 511;
constexpr float kMlsAmplitude = 0.3f;
constexpr double kCorrelationScale = 1.0 / 131072.0; // 2^-17

// One period of the sequence: an 18-bit shift register from 1, the sample +0.3 when bit 0 is
// set; feedback bit 0 XOR bit 7 shifted in at bit 17.
void WriteSequence(float* out)
{
    std::uint32_t a = 1;
    for (int i = 0; i < kMlsPeriod; ++i) {
        out[i] = (a & 1u) != 0 ? kMlsAmplitude : -kMlsAmplitude;
        const std::uint32_t feedback = (a ^ (a >> 7)) & 1u;
        a = (a >> 1) | (feedback << 17);
    }
}

// The spectrum of one zero-padded period.
std::vector<Complex> PaddedSpectrum(const float* period)
{
    std::vector<Complex> buf(kCorrelationSize, Complex{0.0, 0.0});
    for (int i = 0; i < kMlsPeriod; ++i)
        buf[static_cast<std::size_t>(i)].re = period[i];
    DspRealFft(buf.data(), kCorrelationSize);
    return buf;
}

}  // namespace

void MlsGenerate(float* left, float* right, int count)
{
    WriteSequence(left);
    std::copy(left, left + kMlsPeriod, right);
    if (count > kMlsPeriod) {
        std::fill(left + kMlsPeriod, left + count, 0.0f);
        std::fill(right + kMlsPeriod, right + count, 0.0f);
    }
}

void MlsAnalyze(float* channel, float* workspace, int count)
{
    // A record of its own: the shared one stays as the last analyser left it.
    LibSpectrum spec;
    WriteSequence(workspace);
    std::vector<Complex> x = PaddedSpectrum(channel);
    {
        const std::vector<Complex> r = PaddedSpectrum(workspace);
        for (int k = 0; k <= kCorrelationSize / 2; ++k) {
            const Complex a = x[static_cast<std::size_t>(k)];
            const Complex b = r[static_cast<std::size_t>(k)];
            x[static_cast<std::size_t>(k)] = {(a.re * b.re + a.im * b.im) * kCorrelationScale,
                                              (a.im * b.re - a.re * b.im) * kCorrelationScale};
        }
    }
    DspInverseRealFft(x.data(), kCorrelationSize);

    int peak = 0;
    for (int n = 1; n < kCorrelationSize; ++n) {
        if (std::fabs(x[static_cast<std::size_t>(n)].re) >
            std::fabs(x[static_cast<std::size_t>(peak)].re))
            peak = n;
    }

    std::vector<Complex> response(kResponseLength);
    for (int i = 0; i < kResponseLength; ++i) {
        const int lag = (peak - kPeakIndex + i + kCorrelationSize) % kCorrelationSize;
        response[static_cast<std::size_t>(i)] = {x[static_cast<std::size_t>(lag)].re, 0.0};
    }
    spec.N = kResponseLength;
    DspKaiserWindowComplex(response.data(), false, 7.0, spec);
    for (int i = 0; i < kResponseLength; ++i)
        channel[i] = static_cast<float>(response[static_cast<std::size_t>(i)].re);
    if (count > kResponseLength)
        std::fill(channel + kResponseLength, channel + count, 0.0f);
}

}  // namespace testslib
