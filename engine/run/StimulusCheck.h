#pragma once
// Whether each test's stimulus came back in the recording. Two events take a test's figure away,
// and neither is a property of the device's band (which is what many tests measure):
//
// - The recording stopped or lost its signal at some point in time (a sound server that stalled
//   and gave digital zero, a cable pulled and left the input's own noise). Every test whose
//   segment does not end before that point gives no figure, the noise test included.
// - A test's stimulus is missing as a whole: over all of its windows, the recorded power in the
//   played signal's bins lies more than kStimulusMarginDb below the played power there, against
//   the channel's gain at the sync tone (a fixed tone the device does not pass at all).
//
// Each channel is judged against its own sync tone. A channel on which the sync tone does not
// stand clear of its noise (an input with nothing connected) recorded nothing of the test signal
// from the start: it is not judged, and never takes the other channel's figures away.
//
// Windows: the segments are cut into windows of FftSizeForRate / 2 samples (0.19 s at 44.1 and
// 48 kHz, Kaiser beta 15, sidelobes below -100 dB) and compared with the signal as played, bin by
// bin, over 20 Hz .. 20 kHz (at most 0.45 fs; a stimulus wholly outside that band is judged over
// 20 Hz .. fs/2). A bin carries the stimulus when it lies within 60 dB of the test's strongest
// played bin on that channel; a window is judged when its carrying bins hold at least -30 dB of
// the test's strongest window (fades and silent stretches are not). Per channel, a map holds the
// bins the chain has been seen to pass (the sync tone's, then those of every live window that read
// within the margin of the sync gain) with the best gain seen there. In time order, each judged
// window is:
// - dead evidence when the recording over it is digital zero, or when a quarter or more of its
//   played power lies in bins the map knows and what came back there lies more than the margin
//   below what the map expects;
// - live when a tenth or more of its played power (in bins within 30 dB of the window's strongest)
//   came back within the margin of the sync gain, or when it reads within the margin of what the
//   map expects in the bins it knows;
// - unknown otherwise (a band edge: stimulus only where the chain was never seen passing), which
//   is never evidence of a stop.
// A channel stopped when dead evidence follows its last live window (the sync tone counts as
// live, before the block); it stopped at the end of that live window, or at the start of the
// channel's trailing digital zero where that lies from the live window's start up to the end of
// the first dead window. When both channels stopped and their spans (from there to the end of the
// first dead window) meet, it is one event: the later of the two points holds for both (a test
// that plays on one channel leaves the other without evidence for a while). A test is refused
// when a channel it reads stopped before its segment's end. A digital loop's own silence (the
// noise test in float) carries no stimulus: it is no evidence, and a noise-only run lands.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/run/SyncSearch.h"

class CWaveformData;

constexpr int kStimulusMarginDb = 30;

enum class StimulusVerdict {
    Stopped,    // recorded after the recording stopped or lost its signal
    Missing,    // its stimulus did not come back as a whole
    NotInFile,  // a file whose recording holds another signal at this test's place
    Dropout,    // its signal has a gap (a stream's xrun, a run of digital zero), or follows one that shifted it
};

struct StimulusRefusal {
    int id;  // TestId
    StimulusVerdict verdict;
};

struct StimulusOutcome {
    std::vector<StimulusRefusal> refused;  // in block order
    double stopSeconds = -1.0;             // where the recording stopped, seconds into the block; < 0: it did not
    int stopTestId = -1;                   // the test recorded at that point
    double dropoutSeconds = -1.0;          // the first dropout that took a figure, seconds into the block; < 0: none
    int dropoutTestId = -1;                // the test recorded at that point
};

class StimulusCheck {
public:
    StimulusCheck(const SyncReference& reference, float calFreq);
    ~StimulusCheck();
    StimulusCheck(const StimulusCheck&) = delete;
    StimulusCheck& operator=(const StimulusCheck&) = delete;

    // Notes where each channel's trailing digital zero starts in the block.
    void SetBlock(const CWaveformData& block);
    // Judges one test's segment, which starts at sample `start` of the block; tests are added in
    // block order. played: the test's signal as played, at the segment's rate; null when it is not
    // known (the test is then judged only by where the recording stopped). readsRight: the test's
    // analysis reads the right channel.
    void AddTest(int id, const CWaveformData* played, const CWaveformData& recorded, std::int64_t start,
                 bool readsRight);
    // A dropout that a sound stream reported (an xrun it recovered from) at sample `blockSample`
    // of the block. shifts: the signal after it may have moved in time, so the tests after it
    // are refused too.
    void AddDropout(std::int64_t blockSample, bool shifts);
    // The tests that give no figure. fromFile: the recording is a file chosen by the user, which
    // may hold other tests than the ones chosen.
    StimulusOutcome Finish(bool fromFile) const;

    // The response of a test's channel (0 left, 1 right) as a whole, dB: recorded over played
    // power in the stimulus bins of its judged windows; nullopt when it has none.
    std::optional<float> WholeResponseDb(int id, int channel) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
