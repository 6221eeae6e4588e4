#include "engine/run/StimulusCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/measurements/Test.h"
#include "platform/dsp/IppRealFft.h"

namespace {

constexpr float kWindowBeta = 15.0f;
constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;
constexpr double kHighestFractionOfRate = 0.45;
constexpr double kCarryingBin = 1e-6;     // -60 dB of the strongest played bin
constexpr double kCarryingWindow = 1e-3;  // -30 dB of the strongest played window
constexpr double kOutsideBand = 1e-6;     // in-band stimulus this far below the rest: none
constexpr float kNothingDb = -400.0f;

// Power spectra (bins 0..N/2) of windows of one channel, through one Kaiser window.
class WindowSpectra {
public:
    explicit WindowSpectra(int n) : n_(n), window_(static_cast<std::size_t>(n)), frame_(static_cast<std::size_t>(n)),
                                    packed_(static_cast<std::size_t>(n) + 2)
    {
        MakeKaiserWindow(window_.data(), n, kWindowBeta, kWindowUnitMean);
        fft_.Init(static_cast<std::uint32_t>(n));
    }

    // power[k] := |X[k]|^2 of the windowed samples channel[start .. start+N-1].
    void Power(const float* channel, int start, std::vector<double>& power)
    {
        for (int i = 0; i < n_; ++i)
            frame_[static_cast<std::size_t>(i)] = static_cast<double>(window_[static_cast<std::size_t>(i)]) * channel[start + i];
        fft_.Forward(frame_.data(), packed_.data());
        power.resize(static_cast<std::size_t>(n_ / 2 + 1));
        for (int k = 0; k <= n_ / 2; ++k) {
            const double re = packed_[static_cast<std::size_t>(2 * k)];
            const double im = packed_[static_cast<std::size_t>(2 * k + 1)];
            power[static_cast<std::size_t>(k)] = re * re + im * im;
        }
    }

private:
    int n_;
    std::vector<float> window_;
    std::vector<double> frame_;
    std::vector<double> packed_;
    IppRealFft fft_;
};

// Window starts: back to back from 0, the last one ending at count.
std::vector<int> WindowStarts(int count, int n)
{
    std::vector<int> starts;
    for (int s = 0; s + n <= count; s += n)
        starts.push_back(s);
    if (!starts.empty() && starts.back() + n < count)
        starts.push_back(count - n);
    return starts;
}

struct BinRange {
    int first;
    int last;  // inclusive
};

double MaxIn(const std::vector<double>& power, BinRange bins)
{
    double m = 0.0;
    for (int k = bins.first; k <= bins.last; ++k)
        m = std::max(m, power[static_cast<std::size_t>(k)]);
    return m;
}

// The weakest judged response of one channel, nullopt when nothing is played on it.
std::optional<float> WeakestOnChannel(const float* played, const float* recorded, const std::vector<int>& starts,
                                      int n, float rate, WindowSpectra& spectra)
{
    const double binHz = static_cast<double>(rate) / n;
    const int firstBin = static_cast<int>(std::ceil(kLowestHz / binHz));
    const double topHz = std::min(kHighestHz, kHighestFractionOfRate * rate);
    const BinRange whole{firstBin, n / 2};
    const BinRange trusted{firstBin, std::min(static_cast<int>(topHz / binHz), n / 2)};

    std::vector<std::vector<double>> playedPower(starts.size());
    double maxWhole = 0.0;
    double maxTrusted = 0.0;
    for (std::size_t w = 0; w < starts.size(); ++w) {
        spectra.Power(played, starts[w], playedPower[w]);
        maxWhole = std::max(maxWhole, MaxIn(playedPower[w], whole));
        maxTrusted = std::max(maxTrusted, MaxIn(playedPower[w], trusted));
    }
    if (maxWhole <= 0.0)
        return std::nullopt;
    const bool inBand = maxTrusted >= maxWhole * kOutsideBand;
    const BinRange bins = inBand ? trusted : whole;
    const double binFloor = (inBand ? maxTrusted : maxWhole) * kCarryingBin;

    std::vector<double> sent(starts.size(), 0.0);
    for (std::size_t w = 0; w < starts.size(); ++w)
        for (int k = bins.first; k <= bins.last; ++k)
            if (const double p = playedPower[w][static_cast<std::size_t>(k)]; p >= binFloor)
                sent[w] += p;
    const double windowFloor = *std::max_element(sent.begin(), sent.end()) * kCarryingWindow;

    std::optional<float> weakest;
    std::vector<double> recordedPower;
    for (std::size_t w = 0; w < starts.size(); ++w) {
        if (sent[w] <= 0.0 || sent[w] < windowFloor)
            continue;
        spectra.Power(recorded, starts[w], recordedPower);
        double received = 0.0;
        for (int k = bins.first; k <= bins.last; ++k)
            if (playedPower[w][static_cast<std::size_t>(k)] >= binFloor)
                received += recordedPower[static_cast<std::size_t>(k)];
        const float db = received > 0.0 ? static_cast<float>(10.0 * std::log10(received / sent[w])) : kNothingDb;
        weakest = std::min(weakest.value_or(db), db);
    }
    return weakest;
}

}  // namespace

std::optional<float> WeakestStimulusResponseDb(const CWaveformData& played, const CWaveformData& recorded,
                                               bool judgeRight)
{
    const float rate = recorded.sampleRate;
    const int n = CTest::FftSizeForRate(static_cast<int>(rate)) / 2;
    const int count = static_cast<int>(std::min(played.count, recorded.count));
    const std::vector<int> starts = WindowStarts(count, n);
    if (starts.empty())
        return std::nullopt;
    WindowSpectra spectra(n);
    std::optional<float> weakest = WeakestOnChannel(played.left, recorded.left, starts, n, rate, spectra);
    if (judgeRight) {
        if (const std::optional<float> right = WeakestOnChannel(played.right, recorded.right, starts, n, rate, spectra))
            weakest = std::min(weakest.value_or(*right), *right);
    }
    return weakest;
}
