/*
 * Works out from window levels where the test block of a recording begins, and from peaks what
 * gain normalisation gives, as reference values for the tests. The start and end of the tone go
 * from the search into the gain, so the search comes first and must have succeeded. Recordings are
 * only read here; the copy is for callers whose next step alters the samples.
 */
#include "tests/engine/run/SyncRule.h"

#include <algorithm>
#include <cmath>

#include "core/WaveformData.h"

namespace runtest {

namespace {

constexpr int kSearchFrom = 1470;
constexpr int kStep = 2;
constexpr int kThird = 735;
constexpr int kEndFrom = 441;
constexpr int kEndSpan = 11025;
constexpr int kToMiddleOfGap = 9923;

double RmsDb(const float* x, int from, int n)
{
    double sum = 0.0;
    for (int i = from; i < from + n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    // The tiny addend keeps the logarithm finite for digital silence, which gives -3000 dB.
    return 10.0 * std::log10(sum / n + 1e-300);
}

double PeakDb(const CWaveformData& s, int from, int n)
{
    double peak = 0.0;
    for (int i = from; i < from + n; ++i)
        peak = std::max({peak, std::fabs(static_cast<double>(s.left[i])),
                         std::fabs(static_cast<double>(s.right[i]))});
    return 20.0 * std::log10(peak);
}

}  // namespace

std::optional<RuleSync> FindSyncByRule(const CWaveformData& r, int blockLength)
{
    const int count = static_cast<int>(r.count);
    // The second term keeps the last window inside the recording, the first leaves room for the
    // block. With a recording shorter than the block n is negative and nothing is found.
    const int n = std::min(count - blockLength, count - kSearchFrom);
    RuleSync s;
    bool found = false;
    for (int k = 0; k < n - kSyncHalfPeriod && !found; k += kStep) {
        if (RmsDb(r.left, kSearchFrom + k, kSyncHalfPeriod) > -18.0) {
            s.start = kSearchFrom + k;
            found = true;
        }
    }
    if (!found)
        return std::nullopt;
    const double tone = RmsDb(r.left, s.start + kThird, kThird);
    const int from = s.start + kEndFrom;
    for (int p = from; p < std::min(from + kEndSpan, count) - kSyncHalfPeriod; p += kSyncHalfPeriod) {
        if (RmsDb(r.left, p, kSyncHalfPeriod) < tone - 6.0) {
            s.end = p;
            s.block = (s.start + s.end) / 2 + kToMiddleOfGap;
            return s;
        }
    }
    return std::nullopt;
}

double NormalizationByRule(const CWaveformData& r, const RuleSync& s)
{
    const double loudest = PeakDb(r, 0, static_cast<int>(r.count));
    double gain = -6.0 - PeakDb(r, s.start, s.end - s.start);
    // A tone peak of -12 dB asks for +6 dB, but a loudest sample of 0.9 caps that at about +0.92
    // dB.
    if (gain + loudest > 0.0)
        gain = -loudest;
    return gain;
}

std::unique_ptr<CWaveformData> CopyWaveform(const CWaveformData& s)
{
    auto c = std::make_unique<CWaveformData>(static_cast<int>(s.count));
    c->sampleRate = s.sampleRate;
    std::copy_n(s.left, s.count, c->left);
    std::copy_n(s.right, s.count, c->right);
    return c;
}

}  // namespace runtest
