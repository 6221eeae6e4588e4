#include "engine/run/StimulusCheck.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/measurements/Test.h"
#include "engine/run/DigitalZeroRuns.h"
#include "platform/dsp/IppRealFft.h"

namespace {

using Spectrum = std::vector<std::complex<double>>;

constexpr float kWindowBeta = 15.0f;
constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;
constexpr double kHighestFractionOfRate = 0.45;
constexpr double kCarryingBin = 1e-6;     // -60 dB of the strongest played bin
constexpr double kCarryingWindow = 1e-3;  // -30 dB of the strongest played window
constexpr double kOutsideBand = 1e-6;     // in-band stimulus this far below the rest: none
constexpr int kGroupBins = 8;             // the chain's gain is taken as one over this many bins
constexpr double kLearnedShare = 0.5;     // of a group's played power, in bins the map knows
constexpr double kCoreBin = 0.1;          // -10 dB of a group's strongest played bin: taught to the map
constexpr double kCoherentShare = 0.5;    // of a group's recorded power, coherent: it teaches the map
constexpr double kClearOfOwnContent = 10.0;  // 10 dB: what a group should hold can be seen
constexpr double kLiveShare = 0.1;        // of what a window's groups should hold, back
constexpr double kDeadShare = 0.25;       // of what its missing and returned groups should hold, missing
constexpr double kLowestResponse = 1e-10;  // -100 dB of the played power: arithmetic, not a signal
constexpr int kSyncBins = 6;              // either side of the sync tone's bin: its main lobe
const double kMargin = std::pow(10.0, -kStimulusMarginDb / 10.0);

// Spectra (bins 0..N/2) of windows of one channel, through one Kaiser window.
class WindowSpectra {
public:
    explicit WindowSpectra(int n) : n_(n), window_(static_cast<std::size_t>(n)), frame_(static_cast<std::size_t>(n)),
                                    packed_(static_cast<std::size_t>(n) + 2)
    {
        MakeKaiserWindow(window_.data(), n, kWindowBeta, kWindowUnitMean);
        fft_.Init(static_cast<std::uint32_t>(n));
    }

    // out[k] := X[k] of the windowed samples channel[start .. start+N-1].
    void Transform(const float* channel, std::int64_t start, Spectrum& out)
    {
        for (int i = 0; i < n_; ++i)
            frame_[static_cast<std::size_t>(i)] = static_cast<double>(window_[static_cast<std::size_t>(i)]) * channel[start + i];
        fft_.Forward(frame_.data(), packed_.data());
        out.resize(static_cast<std::size_t>(n_ / 2 + 1));
        for (int k = 0; k <= n_ / 2; ++k)
            out[static_cast<std::size_t>(k)] = {packed_[static_cast<std::size_t>(2 * k)],
                                                packed_[static_cast<std::size_t>(2 * k + 1)]};
    }

    // power[k] := |X[k]|^2.
    void Power(const float* channel, std::int64_t start, std::vector<double>& power)
    {
        Transform(channel, start, spectrum_);
        power.resize(spectrum_.size());
        for (std::size_t k = 0; k < spectrum_.size(); ++k)
            power[k] = std::norm(spectrum_[k]);
    }

private:
    int n_;
    std::vector<float> window_;
    std::vector<double> frame_;
    std::vector<double> packed_;
    Spectrum spectrum_;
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
    double received = 0.0;  // the coherent part of the recording there, less the input's own content
    double own = 0.0;       // the input's own content there
    double anything = 0.0;  // recorded power in every bin above DC
};

struct Channel {
    bool judged = false;
    double syncGain = 0.0;       // power ratio
    std::vector<double> passed;  // per bin: the best gain seen passing there, power ratio; 0: never
    std::vector<Window> windows;
    std::int64_t trailingZero = -1;  // first sample of the block's trailing digital zero; -1: none
    std::vector<float> quietBefore;  // recorded just before the block, no signal playing
};

struct TestRecord {
    int id;
    std::int64_t start;
    std::int64_t end;
    bool readsRight;
    bool judged;
    Tally tally[2];
};

// One judged window of one channel: the played and recorded spectra, the input's own content.
struct WindowView {
    const Spectrum& played;
    const std::vector<double>& playedPower;
    const Spectrum& recorded;
    const std::vector<double>& own;  // power per bin; empty: none known
    BinRange bins;
    double binFloor;  // a bin carries the stimulus from this played power on
};

// What one group of carrying bins shows.
struct GroupReading {
    double sent = 0.0;      // played power
    double should = 0.0;    // what it should hold: played power times the gain expected
    double coherent = 0.0;  // the recording's projection on the played spectrum, power
    double recorded = 0.0;  // recorded power
    double own = 0.0;       // the input's own content
    bool learned = false;   // the gain expected is one the chain was seen to pass
};

GroupReading ReadGroup(const WindowView& w, const Channel& channel, int first, int last)
{
    GroupReading g;
    std::complex<double> cross;
    double learnedSent = 0.0;
    double learnedShould = 0.0;
    for (int k = first; k <= last; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const double p = w.playedPower[i];
        g.sent += p;
        g.recorded += std::norm(w.recorded[i]);
        cross += w.recorded[i] * std::conj(w.played[i]);
        if (!w.own.empty())
            g.own += w.own[i];
        if (channel.passed[i] > 0.0) {
            learnedSent += p;
            learnedShould += p * channel.passed[i];
        }
    }
    g.coherent = g.sent > 0.0 ? std::norm(cross) / g.sent : 0.0;
    g.learned = learnedSent >= g.sent * kLearnedShare;
    g.should = g.learned ? learnedShould * g.sent / learnedSent : g.sent * channel.syncGain;
    return g;
}

// The map learns the core bins of a group that came back with its coherent part dominating.
void Learn(const WindowView& w, const GroupReading& g, int first, int last, Channel& channel)
{
    if (g.coherent < g.recorded * kCoherentShare || g.sent <= 0.0)
        return;
    double strongest = 0.0;
    for (int k = first; k <= last; ++k)
        strongest = std::max(strongest, w.playedPower[static_cast<std::size_t>(k)]);
    const double gain = g.coherent / g.sent;
    for (int k = first; k <= last; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (w.playedPower[i] >= strongest * kCoreBin)
            channel.passed[i] = std::max(channel.passed[i], gain);
    }
}

// What a judged window shows on a channel, with the bins it teaches the map.
Evidence Judge(const WindowView& w, Channel& channel, Tally& tally)
{
    // Anything recorded counts from the first bin above DC: a signal of another test may lie
    // below the judged band (the start of a sweep).
    for (std::size_t i = 1; i < w.recorded.size(); ++i)
        tally.anything += std::norm(w.recorded[i]);

    struct Returned {
        int first;
        int last;
        GroupReading reading;
    };
    std::vector<Returned> returned;
    double shouldAll = 0.0;
    double shouldReturned = 0.0;
    double shouldMissing = 0.0;
    int k = w.bins.first;
    while (k <= w.bins.last) {
        if (w.playedPower[static_cast<std::size_t>(k)] < w.binFloor) {
            ++k;
            continue;
        }
        const int first = k;
        while (k <= w.bins.last && k - first < kGroupBins && w.playedPower[static_cast<std::size_t>(k)] >= w.binFloor)
            ++k;
        const int last = k - 1;
        const GroupReading g = ReadGroup(w, channel, first, last);
        const double signal = std::max(g.coherent - g.own, 0.0);
        tally.sent += g.sent;
        tally.received += signal;
        tally.own += g.own;
        shouldAll += g.should;
        if (signal >= g.should * kMargin && signal >= g.own) {
            shouldReturned += g.should;
            returned.push_back({first, last, g});
        } else if (g.learned && g.should >= g.own * kClearOfOwnContent && signal < g.should * kMargin) {
            shouldMissing += g.should;
        }
    }
    if (shouldMissing > 0.0 && shouldMissing >= (shouldMissing + shouldReturned) * kDeadShare)
        return Evidence::Dead;
    if (shouldAll > 0.0 && shouldReturned >= shouldAll * kLiveShare) {
        for (const Returned& r : returned)
            Learn(w, r.reading, r.first, r.last, channel);
        return Evidence::Live;
    }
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

// Of two channels' verdicts on a test, the one told: a dropout is the most specific, another
// signal in a file explains the rest, and a stop explains a missing stimulus.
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
    const CWaveformData* block = nullptr;
    std::vector<Spectrum> playedSpectra;             // per window of the channel being judged
    std::vector<std::vector<double>> playedPower;    // their power
    Spectrum recordedSpectrum;
    struct Dropout {
        std::int64_t sample;  // of the block
        bool shifts;
    };
    std::vector<Dropout> dropouts;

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

    // The input's own content on channel c just before sample `start` of the block: the power
    // spectrum of the last window there that overlaps no earlier test (before the first test, of
    // what was recorded before the block); empty when none is known.
    std::vector<double> OwnContentBefore(int c, std::int64_t start)
    {
        std::vector<double> power;
        const std::int64_t previousEnd = tests.empty() ? 0 : tests.back().end;
        if (block != nullptr && start - n >= previousEnd && start <= static_cast<std::int64_t>(block->count)) {
            spectra->Power(c == 0 ? block->left : block->right, start - n, power);
            return power;
        }
        const std::vector<float>& quiet = channels[c].quietBefore;
        if (tests.empty() && static_cast<std::int64_t>(quiet.size()) >= n)
            spectra->Power(quiet.data(), static_cast<std::int64_t>(quiet.size()) - n, power);
        return power;
    }

    void JudgeChannel(int c, const float* played, const float* recorded, int count, std::int64_t start, Tally& tally)
    {
        Channel& channel = channels[c];
        const std::vector<int> starts = WindowStarts(count, n);
        const double binHz = static_cast<double>(rate) / n;
        const int firstBin = static_cast<int>(std::ceil(kLowestHz / binHz));
        const double topHz = std::min(kHighestHz, kHighestFractionOfRate * rate);
        const BinRange whole{firstBin, n / 2};
        const BinRange trusted{firstBin, std::min(static_cast<int>(topHz / binHz), n / 2)};

        // Kept from test to test: a sweep's windows hold megabytes, which fresh pages would cost.
        if (playedSpectra.size() < starts.size()) {
            playedSpectra.resize(starts.size());
            playedPower.resize(starts.size());
        }
        double maxWhole = 0.0;
        double maxTrusted = 0.0;
        for (std::size_t w = 0; w < starts.size(); ++w) {
            spectra->Transform(played, starts[w], playedSpectra[w]);
            playedPower[w].resize(playedSpectra[w].size());
            for (std::size_t k = 0; k < playedSpectra[w].size(); ++k)
                playedPower[w][k] = std::norm(playedSpectra[w][k]);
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

        const std::vector<double> own = OwnContentBefore(c, start);
        for (std::size_t w = 0; w < starts.size(); ++w) {
            if (sent[w] <= 0.0 || sent[w] < windowFloor)
                continue;
            const Window span{start + starts[w], start + starts[w] + n, Evidence::Dead};
            if (DigitalZero(recorded, starts[w], n)) {
                tally.sent += sent[w];
                channel.windows.push_back(span);
                continue;
            }
            spectra->Transform(recorded, starts[w], recordedSpectrum);
            const WindowView view{playedSpectra[w], playedPower[w], recordedSpectrum, own, bins, binFloor};
            channel.windows.push_back({span.start, span.end, Judge(view, channel, tally)});
        }
    }

    // Whether the test's channel has a signal in its judged windows that is not its stimulus.
    bool HoldsAnotherSignal(const TestRecord& t, int c) const
    {
        const Tally& tally = t.tally[c];
        return tally.sent > 0.0 && tally.anything >= tally.sent * channels[c].syncGain * kMargin;
    }

    // Nothing of the stimulus stands clear of the input's own content, and it lies more than the
    // margin below the sync gain.
    bool MissingOn(const TestRecord& t, int c) const
    {
        const Tally& tally = t.tally[c];
        return tally.sent > 0.0 && tally.received < tally.sent * channels[c].syncGain * kMargin &&
               tally.received <= std::max(tally.own, tally.sent * kLowestResponse);
    }

    // The first dropout that takes test t's figure: inside its segment, or before it and shifting.
    std::optional<std::int64_t> DropoutOf(const TestRecord& t) const
    {
        std::optional<std::int64_t> first;
        for (const Dropout& d : dropouts)
            if ((d.sample >= t.start && d.sample < t.end) || (d.shifts && d.sample < t.end))
                first = std::min(first.value_or(d.sample), d.sample);
        return first;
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

void StimulusCheck::SetBlock(const CWaveformData& block, QuietStretch before)
{
    state_->block = &block;
    const float* samples[2] = {block.left, block.right};
    for (int c = 0; c < 2; ++c) {
        auto i = static_cast<std::int64_t>(block.count);
        while (i > 0 && samples[c][i - 1] == 0.0f)
            --i;
        state_->channels[c].trailingZero = i < static_cast<std::int64_t>(block.count) ? i : -1;
        state_->channels[c].quietBefore = std::move(before.channel[c]);
    }
}

void StimulusCheck::AddTest(int id, const CWaveformData* played, const CWaveformData& recorded, std::int64_t start,
                            bool readsRight)
{
    State& s = *state_;
    TestRecord record{id, start, start + recorded.count, readsRight, played != nullptr, {}};
    if (s.rate <= 0.0f)
        s.rate = recorded.sampleRate;
    if (played != nullptr) {
        s.StartAt(recorded.sampleRate);
        const int count = static_cast<int>(std::min(played->count, recorded.count));
        const float* playedChannels[2] = {played->left, played->right};
        const float* recordedChannels[2] = {recorded.left, recorded.right};
        if (count >= s.n && recorded.sampleRate == s.rate) {
            for (int c = 0; c < 2; ++c)
                if (s.channels[c].judged)
                    s.JudgeChannel(c, playedChannels[c], recordedChannels[c], count, start, record.tally[c]);
        }
        const std::int64_t trailing = std::min(s.channels[0].trailingZero < 0 ? INT64_MAX : s.channels[0].trailingZero,
                                               s.channels[1].trailingZero < 0 ? INT64_MAX : s.channels[1].trailingZero);
        const auto shortest = static_cast<int>(std::lround(kDropoutSeconds * recorded.sampleRate));
        for (const int at : DropoutsInSignal(*played, recorded, shortest, trailing - start))
            s.dropouts.push_back({start + at, false});
    }
    s.tests.push_back(record);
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

    // A stop explains the tests after it better than another signal in a file does once the tests
    // before it were found where they should be.
    bool foundBeforeStop = false;
    for (const TestRecord& t : s.tests) {
        bool found = true;
        bool beforeStop = true;
        for (int c = 0; c < (t.readsRight ? 2 : 1); ++c) {
            if (!s.channels[c].judged)
                continue;
            if (!stops[c] || t.end > *stops[c])
                beforeStop = false;
            if (t.judged && s.MissingOn(t, c))
                found = false;
        }
        foundBeforeStop = foundBeforeStop || (beforeStop && found && t.judged);
    }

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
            const bool stopExplains = onChannel == StimulusVerdict::Stopped && foundBeforeStop;
            if (onChannel && fromFile && !stopExplains && s.HoldsAnotherSignal(t, c))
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
