#include "engine/dsp/FFT.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <map>
#include <memory>
#include <new>

#include "core/Level.h"
#include "platform/dsp/Aligned.h"
#include "platform/dsp/ComplexFft.h"
#include "platform/dsp/IppRealFft.h"

FFT SharedFft;

void ResetSharedFft()
{
    SharedFft.size = 0;
    SharedFft.sampleRate = 0.0f;
}

namespace {

[[maybe_unused]] bool IsPowerOfTwo(std::int64_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

int OrderOf(int n)
{
    return std::countr_zero(static_cast<unsigned>(n));
}

// The real transform of one length with its aligned input and packed output buffers, kept for
// the next transform of that length (the analyses run many of the same length in turn).
struct RealTransform {
    explicit RealTransform(int n) : time(static_cast<std::size_t>(n)), packed(static_cast<std::size_t>(n) + 2)
    {
        if (!time.data() || !packed.data())
            throw std::bad_alloc();
        fft.Init(static_cast<std::uint32_t>(n));
    }
    IppRealFft fft;
    AlignedBuffer<double> time;
    AlignedBuffer<double> packed;
};

// Lengths up to this are kept; a longer one is made for its transform and then released.
constexpr int kLargestKeptTransform = 1 << 18;

RealTransform& RealTransformFor(int n)
{
    static std::map<int, std::unique_ptr<RealTransform>> kept;
    static std::unique_ptr<RealTransform> large;
    if (n > kLargestKeptTransform) {
        large.reset();
        large = std::make_unique<RealTransform>(n);
        return *large;
    }
    std::unique_ptr<RealTransform>& t = kept[n];
    if (!t)
        t = std::make_unique<RealTransform>(n);
    return *t;
}

}  // namespace

void FFT::ComplexFft(FftComplex* buf)
{
    assert(IsPowerOfTwo(size));
    static_assert(sizeof(FftComplex) == 2 * sizeof(double), "interleaved complex doubles");
    ComplexFftForward(reinterpret_cast<double*>(buf), OrderOf(size));
}

void FFT::RealFft(FftComplex* buf)
{
    const int n = size;
    assert(n >= 4 && IsPowerOfTwo(n));
    RealTransform& t = RealTransformFor(n);
    for (int i = 0; i < n; ++i)
        t.time[static_cast<std::size_t>(i)] = buf[i].re;
    t.fft.Forward(t.time.data(), t.packed.data());
    const double* packed = t.packed.data();
    for (int k = 0; k <= n / 2; ++k)
        buf[k] = {packed[2 * k], packed[2 * k + 1]};
    for (int k = 1; k < n / 2; ++k)
        buf[n - k] = {buf[k].re, -buf[k].im};
}

void FFT::AmplitudeSpectrum(FftComplex* buf, float* out)
{
    RealFft(buf);
    const double scale = 2.0 / size;
    for (int k = 0; k <= size / 2; ++k)
        out[k] = static_cast<float>(scale * std::sqrt(buf[k].re * buf[k].re + buf[k].im * buf[k].im));
}

void FFT::SpectrumToDb(float* spectrum) const
{
    for (int k = 0; k <= size / 2; ++k)
        spectrum[k] = AmplitudeToDb(spectrum[k]);
}
