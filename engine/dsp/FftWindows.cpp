#include <cassert>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "engine/dsp/FFT.h"

double BesselI0(double x)
{
    const double q = x / 2.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= q / k;
        const double square = term * term;
        sum += square;
        if (square < 1e-10 * sum)
            break;
    }
    return sum;
}

namespace {

// Kaiser weight at position t in [-1, 1]; g = 1 / I0(beta).
double KaiserWeight(double beta, double t, double g)
{
    return BesselI0(beta * std::sqrt(1.0 - t * t)) * g;
}

// Position of point i of a symmetric window of count points, -1 at the first, +1 at the last.
double WindowPosition(int i, int count)
{
    if (count < 2)
        return 0.0;
    return 2.0 * (i - (count - 1) / 2.0) / (count - 1);
}

// Scales count stored values to unit mean (mode kWindowUnitMean) or unit RMS.
void NormaliseWindow(float* w, int count, int mode)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += mode == kWindowUnitMean ? w[i] : static_cast<double>(w[i]) * w[i];
    double level = sum / count;
    if (mode != kWindowUnitMean)
        level = std::sqrt(level);
    const double factor = 1.0 / level;
    for (int i = 0; i < count; ++i)
        w[i] = static_cast<float>(w[i] * factor);
}

// The windows of KaiserWindowComplex and KaiserWindowReal depend only on their length and beta:
// each is computed once (the Bessel series per point is far dearer than applying it) and kept.
// A few lengths and betas are in use at a time; the store is emptied when it grows past
// kKeptWindows, so that it stays bounded whatever sizes are asked for.
constexpr std::size_t kKeptWindows = 24;

struct WindowKey {
    int count;
    double beta;
    bool operator<(const WindowKey& o) const { return count != o.count ? count < o.count : beta < o.beta; }
};

template <class Window>
const Window& KeptWindow(std::map<WindowKey, Window>& kept, int count, double beta)
{
    const WindowKey key{count, beta};
    auto it = kept.find(key);
    if (it != kept.end())
        return it->second;
    if (kept.size() >= kKeptWindows)
        kept.clear();
    return kept.emplace(key, Window(count, beta)).first->second;
}

// KaiserWindowComplex's window of n points: weights of the first n-1 points (the Kaiser curve
// over n-1 points, the centre point's weight exactly 1) and the factor that gives them unit RMS.
struct ComplexWindow {
    ComplexWindow(int n, double beta) : weights(static_cast<std::size_t>(n - 1), 1.0)
    {
        const int last = n - 1;
        const int h = last / 2;
        const double g = 1.0 / BesselI0(beta);
        double sumSquares = 0.0;
        for (int i = 0; i < h; ++i) {
            const double t = 2.0 * (i - h) / (n - 2);
            const double w = KaiserWeight(beta, t, g);
            weights[static_cast<std::size_t>(i)] = w;
            weights[static_cast<std::size_t>(last - 1 - i)] = w;
            sumSquares += w * w;
        }
        factor = 1.0 / std::sqrt(sumSquares / h);
    }
    std::vector<double> weights;
    double factor = 1.0;
};

// KaiserWindowReal's window of count points as floats, with the sums of the double weights
// and of their squares.
struct RealWindow {
    RealWindow(int count, double beta) : weights(static_cast<std::size_t>(count))
    {
        const double g = 1.0 / BesselI0(beta);
        for (int i = 0; i < count; ++i) {
            const double w = KaiserWeight(beta, WindowPosition(i, count), g);
            weights[static_cast<std::size_t>(i)] = static_cast<float>(w);
            sum += w;
            sumSquares += w * w;
        }
    }
    std::vector<float> weights;
    double sum = 0.0;
    double sumSquares = 0.0;
};

const ComplexWindow& ComplexWindowFor(int n, double beta)
{
    static std::map<WindowKey, ComplexWindow> kept;
    return KeptWindow(kept, n, beta);
}

const RealWindow& RealWindowFor(int count, double beta)
{
    static std::map<WindowKey, RealWindow> kept;
    return KeptWindow(kept, count, beta);
}

}  // namespace

void FFT::KaiserWindowComplex(FftComplex* buf, double beta) const
{
    const int n = size;
    assert(n >= 4);
    const ComplexWindow& window = ComplexWindowFor(n, beta);
    const int last = n - 1;
    for (int i = 0; i < last; ++i)
        buf[i].re = buf[i].re * window.weights[static_cast<std::size_t>(i)] * window.factor;
    buf[last].re = 0.0;
}

void FFT::KaiserWindowReal(float* buf, int count, double beta, bool meanNormalised) const
{
    const RealWindow& window = RealWindowFor(count, beta);
    for (int i = 0; i < count; ++i)
        buf[i] *= window.weights[static_cast<std::size_t>(i)];
    const double sum = (meanNormalised ? window.sum : window.sumSquares) / size;
    const auto factor = static_cast<float>(meanNormalised ? 1.0 / sum : 1.0 / std::sqrt(sum));
    // The sum is taken over count points but divided by size; the factor reaches only the
    // points that exist in both.
    const int scaled = count < size ? count : size;
    for (int i = 0; i < scaled; ++i)
        buf[i] *= factor;
}

void MakeKaiserWindow(float* out, int count, float beta, int mode)
{
    const double g = 1.0 / BesselI0(beta);
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float>(KaiserWeight(beta, WindowPosition(i, count), g));
    NormaliseWindow(out, count, mode);
}

void CosineWindow(float* out, int count, float a, int mode)
{
    const double step = 2.0 * std::numbers::pi / count;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float>(a - (1.0 - a) * std::cos(step * (i + 0.5)));
    NormaliseWindow(out, count, mode);
}

int ScaleHalfSpectrum(float* spectrum, int n)
{
    const float factor = 2.0f / static_cast<float>(n);
    for (int k = 0; k <= n / 2; ++k)
        spectrum[k] *= factor;
    return n / 2;
}
