#include "engine/run/StimulusCheck.h"

#include <algorithm>
#include <cmath>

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
constexpr double kLearnableBin = 1e-3;    // -30 dB of the window's strongest played bin
constexpr double kLiveShare = 0.1;        // of a window's played power, back near the sync gain
constexpr double kKnownShare = 0.25;      // of a window's played power, in bins the map knows
constexpr int kSyncBins = 6;              // either side of the sync tone's bin: its main lobe
const double kMargin = std::pow(10.0, -kStimulusMarginDb / 10.0);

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

bool DigitalZero(const float* channel, int start, int n)
{
    return std::all_of(channel + start, channel + start + n, [](float x) { return x == 0.0f; });
}

enum class Evidence { Live, Dead, Unknown };

struct Window {
    std::int64_t start;
    std::int64_t end;
    Evidence evidence;
};

// Totals of a test's judged windows on one channel.
struct Tally {
    double sent = 0.0;      // played power in the stimulus bins
    double received = 0.0;  // recorded power there
    double anything = 0.0;  // recorded power in every bin above DC
};

struct Channel {
    bool judged = false;
    double syncGain = 0.0;       // power ratio
    std::vector<double> passed;  // per bin: the best gain seen passing there, power ratio; 0: never
    std::vector<Window> windows;
    std::int64_t trailingZero = -1;  // first sample of the block's trailing digital zero; -1: none
};

struct TestRecord {
    int id;
    std::int64_t start;
    std::int64_t end;
    bool readsRight;
    bool judged;
    Tally tally[2];
};

// One judged window of one channel: its played and recorded power spectra over the bins.
struct WindowSpectrum {
    const std::vector<double>& played;
    const std::vector<double>& recorded;
    BinRange bins;
    double binFloor;  // a bin carries the stimulus from this played power on
};

// What a judged window shows on a channel, with the bins it teaches the map.
Evidence Judge(const WindowSpectrum& w, Channel& channel, Tally& tally)
{
    double sent = 0.0;
    double received = 0.0;
    double strongest = 0.0;
    double sentKnown = 0.0;
    double expected = 0.0;
    double receivedKnown = 0.0;
    // Anything recorded counts from the first bin above DC: a signal of another test may lie
    // below the judged band (the start of a sweep).
    for (std::size_t i = 1; i < w.recorded.size(); ++i)
        tally.anything += w.recorded[i];
    for (int k = w.bins.first; k <= w.bins.last; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (w.played[i] < w.binFloor)
            continue;
        sent += w.played[i];
        received += w.recorded[i];
        strongest = std::max(strongest, w.played[i]);
        if (channel.passed[i] > 0.0) {
            sentKnown += w.played[i];
            expected += w.played[i] * channel.passed[i];
            receivedKnown += w.recorded[i];
        }
    }
    tally.sent += sent;
    tally.received += received;

    double cameBack = 0.0;
    const double nearSync = channel.syncGain * kMargin;
    for (int k = w.bins.first; k <= w.bins.last; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (w.played[i] >= w.binFloor && w.played[i] >= strongest * kLearnableBin && w.recorded[i] >= w.played[i] * nearSync)
            cameBack += w.played[i];
    }
    if (cameBack >= sent * kLiveShare) {
        for (int k = w.bins.first; k <= w.bins.last; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (w.played[i] >= w.binFloor && w.played[i] >= strongest * kLearnableBin && w.recorded[i] >= w.played[i] * nearSync)
                channel.passed[i] = std::max(channel.passed[i], w.recorded[i] / w.played[i]);
        }
        return Evidence::Live;
    }
    if (sentKnown >= sent * kKnownShare)
        return receivedKnown >= expected * kMargin ? Evidence::Live : Evidence::Dead;
    return Evidence::Unknown;
}

// Where a channel may have stopped: after `from` (the end of its last live window, or its
// trailing digital zero) and by `by` (the end of the first dead window after it).
struct StopSpan {
    std::int64_t from;
    std::int64_t by;
};

// nullopt when the channel did not stop.
std::optional<StopSpan> StopOf(const Channel& channel)
{
    Window lastLive{0, 0, Evidence::Live};  // the sync tone, before the block
    std::optional<Window> firstDead;
    for (const Window& w : channel.windows) {
        if (w.evidence == Evidence::Live) {
            lastLive = w;
            firstDead.reset();
        } else if (w.evidence == Evidence::Dead && !firstDead) {
            firstDead = w;
        }
    }
    if (!firstDead)
        return std::nullopt;
    const std::int64_t zero = channel.trailingZero;
    if (zero >= lastLive.start && zero <= firstDead->end)
        return StopSpan{zero, firstDead->end};
    return StopSpan{lastLive.end, firstDead->end};
}

// Where each channel stopped. When both did and their spans meet, that is one event (the
// recording stopped): it lies after the later channel's last sign of life, for both. A channel
// without stimulus for a while (a test that plays on the other one) cannot place it closer.
void PlaceStops(const Channel (&channels)[2], std::optional<std::int64_t> (&stops)[2])
{
    std::optional<StopSpan> spans[2];
    for (int c = 0; c < 2; ++c)
        if (channels[c].judged)
            spans[c] = StopOf(channels[c]);
    for (int c = 0; c < 2; ++c)
        if (spans[c])
            stops[c] = spans[c]->from;
    if (spans[0] && spans[1]) {
        const std::int64_t from = std::max(spans[0]->from, spans[1]->from);
        if (from <= std::min(spans[0]->by, spans[1]->by))
            stops[0] = stops[1] = from;
    }
}

// Of two channels' verdicts on a test, the one told: another signal in a file explains the rest,
// and a stop explains a missing stimulus.
int Rank(StimulusVerdict verdict)
{
    switch (verdict) {
    case StimulusVerdict::Dropout:
        return 3;
    case StimulusVerdict::NotInFile:
        return 2;
    case StimulusVerdict::Stopped:
        return 1;
    case StimulusVerdict::Missing:
        break;
    }
    return 0;
}

}  // namespace

struct StimulusCheck::State {
    float calFreq;
    float rate = 0.0f;
    int n = 0;
    std::unique_ptr<WindowSpectra> spectra;
    Channel channels[2];
    std::vector<TestRecord> tests;
    struct Dropout {
        std::int64_t sample;  // of the block
        bool shifts;
    };
    std::vector<Dropout> dropouts;

    // The first dropout that takes test t's figure: inside its segment, or before it and shifting.
    std::optional<std::int64_t> DropoutOf(const TestRecord& t) const
    {
        std::optional<std::int64_t> first;
        for (const Dropout& d : dropouts)
            if ((d.sample >= t.start && d.sample < t.end) || (d.shifts && d.sample < t.end))
                first = std::min(first.value_or(d.sample), d.sample);
        return first;
    }

    // Sizes the map at the first judged segment's rate, with the sync tone's bins in it.
    void StartAt(float sampleRate)
    {
        if (spectra)
            return;
        rate = sampleRate;
        n = CTest::FftSizeForRate(static_cast<int>(rate)) / 2;
        spectra = std::make_unique<WindowSpectra>(n);
        const int syncBin = static_cast<int>(std::lround(calFreq * n / rate));
        for (Channel& c : channels) {
            c.passed.assign(static_cast<std::size_t>(n / 2 + 1), 0.0);
            if (!c.judged)
                continue;
            for (int k = std::max(syncBin - kSyncBins, 0); k <= std::min(syncBin + kSyncBins, n / 2); ++k)
                c.passed[static_cast<std::size_t>(k)] = c.syncGain;
        }
    }

    void JudgeChannel(const float* played, const float* recorded, int count, std::int64_t start, Channel& channel,
                      Tally& tally)
    {
        const std::vector<int> starts = WindowStarts(count, n);
        const double binHz = static_cast<double>(rate) / n;
        const int firstBin = static_cast<int>(std::ceil(kLowestHz / binHz));
        const double topHz = std::min(kHighestHz, kHighestFractionOfRate * rate);
        const BinRange whole{firstBin, n / 2};
        const BinRange trusted{firstBin, std::min(static_cast<int>(topHz / binHz), n / 2)};

        std::vector<std::vector<double>> playedPower(starts.size());
        double maxWhole = 0.0;
        double maxTrusted = 0.0;
        for (std::size_t w = 0; w < starts.size(); ++w) {
            spectra->Power(played, starts[w], playedPower[w]);
            maxWhole = std::max(maxWhole, MaxIn(playedPower[w], whole));
            maxTrusted = std::max(maxTrusted, MaxIn(playedPower[w], trusted));
        }
        if (maxWhole <= 0.0)
            return;
        const bool inBand = maxTrusted >= maxWhole * kOutsideBand;
        const BinRange bins = inBand ? trusted : whole;
        const double binFloor = (inBand ? maxTrusted : maxWhole) * kCarryingBin;

        std::vector<double> sent(starts.size(), 0.0);
        for (std::size_t w = 0; w < starts.size(); ++w)
            for (int k = bins.first; k <= bins.last; ++k)
                if (const double p = playedPower[w][static_cast<std::size_t>(k)]; p >= binFloor)
                    sent[w] += p;
        const double windowFloor = *std::max_element(sent.begin(), sent.end()) * kCarryingWindow;

        std::vector<double> recordedPower;
        for (std::size_t w = 0; w < starts.size(); ++w) {
            if (sent[w] <= 0.0 || sent[w] < windowFloor)
                continue;
            const Window span{start + starts[w], start + starts[w] + n, Evidence::Dead};
            if (DigitalZero(recorded, starts[w], n)) {
                tally.sent += sent[w];
                channel.windows.push_back(span);
                continue;
            }
            spectra->Power(recorded, starts[w], recordedPower);
            const WindowSpectrum spectrum{playedPower[w], recordedPower, bins, binFloor};
            channel.windows.push_back({span.start, span.end, Judge(spectrum, channel, tally)});
        }
    }

    // Whether the test's channel has a signal in its judged windows that is not its stimulus.
    bool HoldsAnotherSignal(const TestRecord& t, int c) const
    {
        const Tally& tally = t.tally[c];
        return tally.sent > 0.0 && tally.anything >= tally.sent * channels[c].syncGain * kMargin;
    }

    bool MissingOn(const TestRecord& t, int c) const
    {
        const Tally& tally = t.tally[c];
        return tally.sent > 0.0 && tally.received < tally.sent * channels[c].syncGain * kMargin;
    }
};

StimulusCheck::StimulusCheck(const SyncReference& reference, float calFreq) : state_(std::make_unique<State>())
{
    state_->calFreq = calFreq;
    for (int c = 0; c < 2; ++c) {
        state_->channels[c].judged = reference.carried[c];
        state_->channels[c].syncGain = std::pow(10.0, reference.gainDb[c] / 10.0);
    }
}

StimulusCheck::~StimulusCheck() = default;

void StimulusCheck::SetBlock(const CWaveformData& block)
{
    const float* samples[2] = {block.left, block.right};
    for (int c = 0; c < 2; ++c) {
        auto i = static_cast<std::int64_t>(block.count);
        while (i > 0 && samples[c][i - 1] == 0.0f)
            --i;
        state_->channels[c].trailingZero = i < static_cast<std::int64_t>(block.count) ? i : -1;
    }
}

void StimulusCheck::AddTest(int id, const CWaveformData* played, const CWaveformData& recorded, std::int64_t start,
                            bool readsRight)
{
    TestRecord record{id, start, start + recorded.count, readsRight, played != nullptr, {}};
    if (state_->rate <= 0.0f)
        state_->rate = recorded.sampleRate;
    if (played != nullptr) {
        state_->StartAt(recorded.sampleRate);
        const int count = static_cast<int>(std::min(played->count, recorded.count));
        const float* playedChannels[2] = {played->left, played->right};
        const float* recordedChannels[2] = {recorded.left, recorded.right};
        if (count >= state_->n && recorded.sampleRate == state_->rate) {
            for (int c = 0; c < 2; ++c)
                if (state_->channels[c].judged)
                    state_->JudgeChannel(playedChannels[c], recordedChannels[c], count, start, state_->channels[c],
                                         record.tally[c]);
        }
    }
    state_->tests.push_back(record);
}

void StimulusCheck::AddDropout(std::int64_t blockSample, bool shifts)
{
    state_->dropouts.push_back({blockSample, shifts});
}

StimulusOutcome StimulusCheck::Finish(bool fromFile) const
{
    const State& s = *state_;
    std::optional<std::int64_t> stops[2];
    PlaceStops(s.channels, stops);

    StimulusOutcome outcome;
    std::optional<std::int64_t> firstStop;
    std::int64_t firstDropout = 0;
    for (const TestRecord& t : s.tests) {
        std::optional<StimulusVerdict> verdict;
        for (int c = 0; c < (t.readsRight ? 2 : 1); ++c) {
            if (!s.channels[c].judged)
                continue;
            std::optional<StimulusVerdict> onChannel;
            if (stops[c] && t.end > *stops[c]) {
                onChannel = StimulusVerdict::Stopped;
                firstStop = std::min(firstStop.value_or(*stops[c]), *stops[c]);
            } else if (t.judged && s.MissingOn(t, c)) {
                onChannel = StimulusVerdict::Missing;
            }
            if (onChannel && fromFile && s.HoldsAnotherSignal(t, c))
                onChannel = StimulusVerdict::NotInFile;
            if (onChannel && (!verdict || Rank(*onChannel) > Rank(*verdict)))
                verdict = onChannel;
        }
        if (const std::optional<std::int64_t> dropout = s.DropoutOf(t)) {
            verdict = StimulusVerdict::Dropout;
            if (outcome.dropoutTestId < 0 || *dropout < firstDropout) {
                firstDropout = *dropout;
                outcome.dropoutTestId = t.id;
            }
        }
        if (verdict)
            outcome.refused.push_back({t.id, *verdict});
    }
    if (outcome.dropoutTestId >= 0)
        outcome.dropoutSeconds = s.rate > 0.0f ? static_cast<double>(firstDropout) / s.rate : 0.0;
    if (firstStop) {
        outcome.stopSeconds = s.rate > 0.0f ? static_cast<double>(*firstStop) / s.rate : 0.0;
        for (const TestRecord& t : s.tests)
            if (t.end > *firstStop) {
                outcome.stopTestId = t.id;
                break;
            }
    }
    return outcome;
}

std::optional<float> StimulusCheck::WholeResponseDb(int id, int channel) const
{
    for (const TestRecord& t : state_->tests) {
        const Tally& tally = t.tally[channel];
        if (t.id != id || tally.sent <= 0.0)
            continue;
        return tally.received > 0.0 ? static_cast<float>(10.0 * std::log10(tally.received / tally.sent)) : -400.0f;
    }
    return std::nullopt;
}
