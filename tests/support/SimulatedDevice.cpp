/*
 * Turns a test signal into the recording a modelled sound card would make of it, and works out the
 * figures a measurement of that recording should find. Simulate sends each channel through
 * RunChain alone, adds crosstalk from the two finished chains, then lays each on a longer timeline
 * with offset, noise and quantisation. The Biquad and Butterworth designs supply coefficients for
 * an impairment's filter lists; MagnitudeDb, PassMagnitudeDb and PolynomialThd derive expected
 * values from those same coefficients. Nothing is kept between calls: filter states start at zero
 * and each Simulate seeds its own generator.
 */
#include "tests/support/SimulatedDevice.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "core/WaveformData.h"

namespace testsupport {

namespace {

constexpr double kPi = std::numbers::pi;

// The power is raised before it is used, so poly[0] weighs x squared and poly[1] x cubed. With x =
// 0.5 and poly {0.1, 0.2}: 0.5 + 0.1 * 0.25 + 0.2 * 0.125 = 0.55. An empty poly returns x.
double ApplyPolynomial(double x, const std::vector<double>& poly)
{
    double y = x;
    double power = x;
    for (double a : poly) {
        power *= x;
        y += a * power;
    }
    return y;
}

// Works in place, so each filter takes the output of the one before it. The zero states treat the
// signal as silent before its first sample, which leaves each filter's settling at the start.
void Filter(std::vector<double>& y, const std::vector<Biquad>& filters)
{
    for (const Biquad& q : filters) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y) {
            double out = q.b0 * v + q.b1 * x1 + q.b2 * x2 - q.a1 * y1 - q.a2 * y2;
            // The older state moves before the newer one is overwritten, and x1 must take v while
            // v is still the input.
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
}

// The other channel's signal as it leaks into a channel: through the leak path's filters,
// times the crosstalk factor.
std::vector<double> Leak(const std::vector<double>& other, const ChannelImpairment& c)
{
    std::vector<double> leak = other;
    Filter(leak, c.crosstalkFilters);
    for (double& v : leak)
        v *= c.crosstalkFromOther;
    return leak;
}

// Modified Bessel function of the first kind, order 0 (its power series).
double BesselI0(double x)
{
    // Each term is the previous one times (x / 2k) squared. The terms may grow at first, then
    // shrink until one no longer changes the sum; x = 0 gives 1.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200 && term > 1e-17 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// y through the taps, centred on each sample (no delay); samples beyond the ends count as 0.
void ConvolveCentred(std::vector<double>& y, const std::vector<double>& taps)
{
    if (taps.empty())
        return;
    // Signed indices, because i + half - (n - 1) is negative near the start.
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(y.size());
    const std::ptrdiff_t half = static_cast<std::ptrdiff_t>(taps.size() / 2);
    std::vector<double> out(y.size(), 0.0);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        // These bounds keep i + half - k within 0 .. n - 1. With n = 5 and 3 taps, i = 0 uses k =
        // 0 .. 1 (y[1], y[0]) and i = 4 uses k = 1 .. 2 (y[4], y[3]). The taps must be odd in
        // number, so that 2 * half is the last one.
        const std::ptrdiff_t kLo = std::max<std::ptrdiff_t>(0, i + half - (n - 1));
        const std::ptrdiff_t kHi = std::min<std::ptrdiff_t>(2 * half, i + half);
        double sum = 0.0;
        for (std::ptrdiff_t k = kLo; k <= kHi; ++k)
            sum += taps[static_cast<std::size_t>(k)] * y[static_cast<std::size_t>(i + half - k)];
        out[static_cast<std::size_t>(i)] = sum;
    }
    y.swap(out);
}

// One pass through the card's band limit (out or in).
void PassBandLimit(std::vector<double>& y, const BandLimit& band, const std::vector<double>& taps, double fs)
{
    ConvolveCentred(y, taps);
    if (band.highPassHz > 0.0)
        Filter(y, {Biquad::FirstOrderHighPass(band.highPassHz, fs)});
}

std::vector<double> RunChain(const float* in, std::size_t n, const ChannelImpairment& c, const BandLimit& band,
                             double fs)
{
    // Designed once for both passes; empty without a low-pass, and ConvolveCentred then leaves the
    // signal alone.
    const std::vector<double> taps = band.LowPassTaps();
    std::vector<double> y(in, in + n);
    if (band.Any())
        PassBandLimit(y, band, taps, fs);
    // Comes between the two passes, so the harmonics made here meet the band limit only on the way
    // in.
    for (double& v : y)
        v = ApplyPolynomial(v, c.polynomial);
    Filter(y, c.filters);
    // Amplitude decibels: -20 dB gives 0.1, or -0.1 when inverted.
    double g = std::pow(10.0, c.gainDb / 20.0) * (c.invert ? -1.0 : 1.0);
    for (double& v : y)
        v *= g;
    if (band.Any())
        PassBandLimit(y, band, taps, fs);
    return y;
}

double Quantise(double v, int formatCode, bool dither, std::mt19937& rng)
{
    // Code 33 only rounds to float precision: no dither and no clipping.
    if (formatCode == 33)
        return static_cast<float>(v);
    int bits = formatCode;
    // Steps per unit of amplitude: 32768 for 16 bits.
    double scale = std::ldexp(1.0, bits - 1);
    if (dither) {
        // Two uniform draws of half a step either way add up to a triangular spread of up to one
        // step either way.
        std::uniform_real_distribution<double> u(-0.5, 0.5);
        v += (u(rng) + u(rng)) / scale;
    }
    double q = std::nearbyint(v * scale);
    // The positive side has one code fewer: at 16 bits, 1.0 becomes 32767 / 32768, while -1.0
    // stays.
    q = std::clamp(q, -scale, scale - 1);
    return q / scale;
}

}  // namespace

double Biquad::MagnitudeDb(double f, double fs) const
{
    // Evaluates the transfer function on the unit circle, z1 and z2 being delays of one and two
    // samples.
    double w = 2 * kPi * f / fs;
    auto z1 = std::polar(1.0, -w);
    auto z2 = std::polar(1.0, -2 * w);
    auto h = (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    return 20 * std::log10(std::abs(h));
}

Biquad Biquad::FirstOrderLowPass(double fc, double fs)
{
    // The tangent makes up for the bilinear transform's frequency warping, so the -3 dB point
    // falls exactly on fc. At fc = fs / 4, k is 1, which gives b0 = b1 = 0.5 and a1 = 0.
    double k = std::tan(kPi * fc / fs);
    Biquad q;
    q.b0 = k / (1 + k);
    q.b1 = q.b0;
    q.a1 = (k - 1) / (k + 1);
    return q;
}

Biquad Biquad::FirstOrderHighPass(double fc, double fs)
{
    double k = std::tan(kPi * fc / fs);
    Biquad q;
    q.b0 = 1 / (1 + k);
    // Opposite coefficients cancel a constant input, so DC is blocked completely.
    q.b1 = -q.b0;
    q.a1 = (k - 1) / (k + 1);
    return q;
}

Biquad Biquad::Peaking(double f0, double gainDb, double qFactor, double fs)
{
    // The square root of the linear gain: it multiplies alpha above and divides it below, so the
    // gain at f0 is a squared. Negating gainDb swaps numerator and denominator, which gives the
    // exact inverse filter.
    double a = std::pow(10.0, gainDb / 40.0);
    double w0 = 2 * kPi * f0 / fs;
    double alpha = std::sin(w0) / (2 * qFactor);
    double a0 = 1 + alpha / a;
    Biquad q;
    q.b0 = (1 + alpha * a) / a0;
    q.b1 = -2 * std::cos(w0) / a0;
    q.b2 = (1 - alpha * a) / a0;
    q.a1 = -2 * std::cos(w0) / a0;
    q.a2 = (1 - alpha / a) / a0;
    return q;
}

Biquad Biquad::Notch(double f0, double qFactor, double fs)
{
    double w0 = 2 * kPi * f0 / fs;
    double alpha = std::sin(w0) / (2 * qFactor);
    double a0 = 1 + alpha;
    Biquad q;
    // The numerator's zeros lie on the unit circle at f0; DC and half the rate pass at gain 1.
    q.b0 = 1 / a0;
    q.b1 = -2 * std::cos(w0) / a0;
    q.b2 = 1 / a0;
    q.a1 = -2 * std::cos(w0) / a0;
    q.a2 = (1 - alpha) / a0;
    return q;
}

Biquad Biquad::LowPass(double fc, double qFactor, double fs)
{
    // The gain at fc equals qFactor, so a single section is 3 dB down there only with 0.7071.
    const double w = 2 * kPi * fc / fs;
    const double alpha = std::sin(w) / (2 * qFactor);
    const double a0 = 1 + alpha;
    Biquad q;
    q.b0 = (1 - std::cos(w)) / 2 / a0;
    q.b1 = (1 - std::cos(w)) / a0;
    q.b2 = q.b0;
    q.a1 = -2 * std::cos(w) / a0;
    q.a2 = (1 - alpha) / a0;
    return q;
}

Biquad Biquad::HighPass(double fc, double qFactor, double fs)
{
    const double w = 2 * kPi * fc / fs;
    const double alpha = std::sin(w) / (2 * qFactor);
    const double a0 = 1 + alpha;
    Biquad q;
    q.b0 = (1 + std::cos(w)) / 2 / a0;
    q.b1 = -(1 + std::cos(w)) / a0;
    q.b2 = q.b0;
    q.a1 = -2 * std::cos(w) / a0;
    q.a2 = (1 - alpha) / a0;
    return q;
}

namespace {

// The qualities of the second-order sections of an even-order Butterworth filter:
// 1 / (2 cos((2k - 1) pi / (2 order))), k = 1 .. order / 2.
std::vector<double> ButterworthQualities(int order)
{
    // For order 4 the qualities are 0.541 and 1.307; their product, 0.707, puts the whole cascade
    // 3 dB down at fc.
    std::vector<double> q;
    for (int k = 1; k <= order / 2; ++k)
        q.push_back(1.0 / (2.0 * std::cos((2 * k - 1) * kPi / (2.0 * order))));
    return q;
}

}  // namespace

std::vector<Biquad> ButterworthLowPass(int order, double fc, double fs)
{
    std::vector<Biquad> sections;
    for (const double q : ButterworthQualities(order))
        sections.push_back(Biquad::LowPass(fc, q, fs));
    return sections;
}

std::vector<Biquad> ButterworthHighPass(int order, double fc, double fs)
{
    std::vector<Biquad> sections;
    for (const double q : ButterworthQualities(order))
        sections.push_back(Biquad::HighPass(fc, q, fs));
    return sections;
}

BandLimit BandLimit::TypicalCard()
{
    BandLimit b;
    // The middle is 0.46525 and the width 0.0235, which leads LowPassTaps to 275 taps.
    b.lowPassShare = (0.4535 + 0.477) / 2;
    b.transitionShare = 0.477 - 0.4535;
    b.stopbandDb = 100.0;
    b.highPassHz = 5.0;
    return b;
}

std::vector<double> BandLimit::LowPassTaps() const
{
    if (lowPassShare <= 0.0)
        return {};
    assert(transitionShare > 0.0 && stopbandDb > 50.0);
    // Kaiser's design rules for a stop band of stopbandDb (valid above 50 dB).
    const double beta = 0.1102 * (stopbandDb - 8.7);
    // A narrower transition needs more taps. For TypicalCard 92.05 / 0.3374 rounds up to 273, plus
    // 1 is 274, and the next line makes it odd so that one tap sits in the centre.
    int count = static_cast<int>(std::ceil((stopbandDb - 7.95) / (2.285 * 2 * kPi * transitionShare))) + 1;
    count += count % 2 == 0 ? 1 : 0;
    const int half = count / 2;
    std::vector<double> taps(static_cast<std::size_t>(count));
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double t = i - half;
        const double sinc = t == 0 ? 1.0 : std::sin(2 * kPi * lowPassShare * t) / (2 * kPi * lowPassShare * t);
        // Runs from -1 to 1 exactly, so the root below never gets a negative number.
        const double r = t / half;
        const double window = BesselI0(beta * std::sqrt(1.0 - r * r)) / BesselI0(beta);
        taps[static_cast<std::size_t>(i)] = 2 * lowPassShare * sinc * window;
        sum += taps[static_cast<std::size_t>(i)];
    }
    // Makes the gain at DC exactly 1, whatever the window did to the sum.
    for (double& h : taps)
        h /= sum;
    return taps;
}

double BandLimit::PassMagnitudeDb(double f, double fs) const
{
    double db = 0.0;
    const std::vector<double> taps = LowPassTaps();
    if (!taps.empty()) {
        // Symmetric taps: a real, zero-phase response.
        const std::size_t half = taps.size() / 2;
        double h = taps[half];
        for (std::size_t k = 1; k <= half; ++k)
            h += 2 * taps[half + k] * std::cos(2 * kPi * f / fs * static_cast<double>(k));
        // The floor keeps the logarithm finite where the response crosses zero.
        db += 20 * std::log10(std::max(std::abs(h), 1e-30));
    }
    if (highPassHz > 0.0)
        db += Biquad::FirstOrderHighPass(highPassHz, fs).MagnitudeDb(f, fs);
    return db;
}

std::unique_ptr<CWaveformData> Simulate(const CWaveformData& input, const DeviceImpairment& d)
{
    assert(d.left.delaySamples >= 0 && d.right.delaySamples >= 0);
    const std::size_t n = input.count;
    const std::size_t total = static_cast<std::size_t>(d.leadSamples) + n +
                              static_cast<std::size_t>(std::max(d.left.delaySamples, d.right.delaySamples)) +
                              static_cast<std::size_t>(d.tailSamples);

    std::vector<double> l = RunChain(input.left, n, d.left, d.bandLimit, input.sampleRate);
    std::vector<double> r = RunChain(input.right, n, d.right, d.bandLimit, input.sampleRate);
    // The leaks are taken from l and r, not from the mixed copies, so a channel's own signal does
    // not come back to it. With l = 1, r = 0 and both factors 0.1, the result is 1 and 0.1, not
    // 1.01 and 0.1.
    std::vector<double> lMixed = l, rMixed = r;
    const std::vector<double> intoLeft = Leak(r, d.left);
    const std::vector<double> intoRight = Leak(l, d.right);
    for (std::size_t i = 0; i < n; ++i) {
        lMixed[i] += intoLeft[i];
        rMixed[i] += intoRight[i];
    }

    auto out = std::make_unique<CWaveformData>(static_cast<int>(total));
    out->sampleRate = input.sampleRate;
    // Both channels draw from this one generator, left first, so their noise differs and swapping
    // the two fill calls would change the recording.
    std::mt19937 rng(d.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);

    auto fill = [&](float* dst, const std::vector<double>& sig, const ChannelImpairment& c) {
        const std::size_t offset = static_cast<std::size_t>(d.leadSamples + c.delaySamples);
        for (std::size_t i = 0; i < total; ++i) {
            // Offset and noise cover the lead and tail as well as the signal.
            double v = c.dcOffset;
            // The first test guards the unsigned subtraction. With 100 lead samples, a delay of 3
            // and n = 1000, the signal fills 103 .. 1102.
            if (i >= offset && i - offset < n)
                v += sig[i - offset];
            if (c.noiseRms > 0)
                v += c.noiseRms * gauss(rng);
            // A float holds every 8, 16 and 24 bit step exactly; 32 bit values are rounded once
            // more here.
            dst[i] = static_cast<float>(Quantise(v, d.formatCode, d.dither, rng));
        }
    };
    fill(out->left, lMixed, d.left);
    fill(out->right, rMixed, d.right);
    return out;
}

double PolynomialThd(const std::vector<double>& poly, double amp, double* fundamental)
{
    // Harmonic amplitudes of (A cos t)^k, k = 1..5, from cos^k t expansions.
    double h[6] = {0, 0, 0, 0, 0, 0};
    // Adds the harmonics of one power to h, where h[0] is DC and stays out of the THD. With poly
    // {0, 0.1} and amp 1, h[1] = 1.075 and h[3] = 0.025, a THD of about 2.33 %.
    auto add = [&](int k, double coeff) {
        double a = coeff * std::pow(amp, k);
        switch (k) {
        case 1: h[1] += a; break;
        case 2: h[0] += a / 2; h[2] += a / 2; break;
        case 3: h[1] += a * 3 / 4; h[3] += a / 4; break;
        case 4: h[0] += a * 3 / 8; h[2] += a / 2; h[4] += a / 8; break;
        case 5: h[1] += a * 10 / 16; h[3] += a * 5 / 16; h[5] += a / 16; break;
        default: assert(false && "polynomial of degree above 5");
        }
    };
    add(1, 1.0);
    for (std::size_t i = 0; i < poly.size(); ++i)
        add(static_cast<int>(i) + 2, poly[i]);
    if (fundamental)
        *fundamental = std::abs(h[1]);
    double harm = std::sqrt(h[2] * h[2] + h[3] * h[3] + h[4] * h[4] + h[5] * h[5]);
    return harm / std::abs(h[1]);
}

}  // namespace testsupport
