/*
 * Generates, shapes and measures signals in place on the two sample buffers a SignalView points
 * to. Ranges given as start and length are cut to the signal by Inside. Zeroing, fades and ramps
 * act on both channels, while sines, means, RMS and peaks depend on the last Select. In mode 2
 * sines and peaks cover both channels, but the mean and RMS still read the selected pointer, which
 * is then the right channel.
 */
#include "testslib/LibSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "testslib/LibLevel.h"

namespace testslib {

namespace {

// The part of [start, start + n) inside the signal, as [first, last).
struct Span {
    int first;
    int last;
};

Span Inside(const SignalView& s, int start, int n)
{
    // The sum is done in 64 bits so that a large start plus n cannot overflow. For 1000 samples,
    // start -100 with n 300 gives [0, 200), and a range wholly outside gives an empty span.
    const long long end = static_cast<long long>(start) + std::max(n, 0);
    const int first = std::clamp(start, 0, s.count);
    const int last = static_cast<int>(std::clamp<long long>(end, first, s.count));
    return {first, last};
}

template <typename Gain>
void ScaleBoth(SignalView& s, int start, int n, Gain gain)
{
    const Span span = Inside(s, start, n);
    for (int k = span.first; k < span.last; ++k) {
        // The offset counts from the requested start, so a range cut at the front keeps its ramp
        // position.
        const float g = gain(k - start);
        s.left[k] *= g;
        s.right[k] *= g;
    }
}

}  // namespace

SignalView::SignalView(float* l, float* r, std::int32_t n, float rate, std::int32_t passThrough)
    : left(l), right(r), count(n), sampleRate(rate), reserved(passThrough), selected(l)
{
}

void SignalView::Select(std::int32_t channelMode)
{
    mode = channelMode;
    selected = channelMode != 0 ? right : left;
}

void SigZero(SignalView& s, int start, int n)
{
    const Span span = Inside(s, start, n);
    std::fill(s.left + span.first, s.left + span.last, 0.0f);
    std::fill(s.right + span.first, s.right + span.last, 0.0f);
}

void SigAddSine(SignalView& s, int start, int n, float frequency, float levelDb, float phase)
{
    const long double a = DbToAmplitude(levelDb);
    const long double w = 2.0L * std::numbers::pi_v<long double> * frequency / s.sampleRate;
    const long double c = std::cos(w);
    const long double sn = std::sin(w);
    long double y = 0.0L;
    long double x = a;
    if (phase != 0.0f) {
        y = a * std::sin(static_cast<long double>(phase));
        x = a * std::cos(static_cast<long double>(phase));
    }
    const Span span = Inside(s, start, n);
    // The rotation runs from the range's start so that every sample gets its own phase.
    for (int k = start; k < span.last; ++k) {
        // Turns the point (x, y) by one sample's angle, avoiding a sine call per sample. The
        // output is taken after the turn, so the first sample is a * sin(phase + w), not a *
        // sin(phase).
        const long double yNext = y * c + x * sn;
        x = x * c - y * sn;
        y = yNext;
        if (k < span.first)
            continue;
        const auto v = static_cast<float>(y);
        if (s.mode == 2) {
            s.left[k] += v;
            s.right[k] += v;
        } else {
            s.selected[k] += v;
        }
    }
}

float SigMean(const SignalView& s, int start, int n)
{
    const Span span = Inside(s, start, n);
    if (n <= 0)
        return 0.0f;
    double sum = 0.0;
    for (int k = span.first; k < span.last; ++k)
        sum += s.selected[k];
    return static_cast<float>(sum / n);
}

void SigRemoveDc(SignalView& s, int start, int n)
{
    for (const int channel : {0, 1}) {
        // The loop ends with the right channel selected, so callers that want another mode must
        // call Select afterwards.
        s.Select(channel);
        const float mean = SigMean(s, start, n);
        for (int k = 0; k < s.count; ++k)
            s.selected[k] -= mean;
    }
}

float SigRmsDb(const SignalView& s, int start, int n)
{
    const Span span = Inside(s, start, n);
    if (n <= 0)
        return AmplitudeToDb(0.0f);
    double sum = 0.0;
    for (int k = span.first; k < span.last; ++k)
        sum += static_cast<double>(s.selected[k]) * s.selected[k];
    return AmplitudeToDb(static_cast<float>(std::sqrt(sum / n)));
}

float SigPeakDb(const SignalView& s, int start, int n)
{
    const Span span = Inside(s, start, n);
    float peak = 0.0f;
    for (int k = span.first; k < span.last; ++k) {
        if (s.mode == 2)
            peak = std::max({peak, std::fabs(s.left[k]), std::fabs(s.right[k])});
        else
            peak = std::max(peak, std::fabs(s.selected[k]));
    }
    return AmplitudeToDb(peak);
}

void SigFadeIn(SignalView& s, int start, int n)
{
    const auto length = static_cast<float>(n);
    // Gains run from 0 to (n - 1) / n, which is 0.99 for n = 100. With n = 0 the span is empty and
    // the division never runs.
    ScaleBoth(s, start, n, [length](int i) { return static_cast<float>(i) / length; });
}

void SigFadeOut(SignalView& s, int start, int n)
{
    const auto length = static_cast<float>(n);
    ScaleBoth(s, start, n, [length](int i) { return 1.0f - static_cast<float>(i) / length; });
}

void SigGainRamp(SignalView& s, int start, int n, float dbFrom, float dbTo)
{
    ScaleBoth(s, start, n, [n, dbFrom, dbTo](int i) {
        // The ramp is linear in dB: from 0 to -20 over 100 samples, i = 50 gives -10 dB, a gain of
        // about 0.316. dbTo itself would fall one sample past the end.
        const auto db = static_cast<float>(
            (static_cast<double>(n - i) * dbFrom + static_cast<double>(i) * dbTo) / n);
        return DbToAmplitude(db);
    });
}

}  // namespace testslib
