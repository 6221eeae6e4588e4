#pragma once
// The transfer slots between the streams and the driver's buffers: 32 for outputs and 32 for
// inputs, indexed by driver channel, and the per-cycle transfer that the driver's process thread
// runs.
//
// Threads: the user-interface thread fills and empties slots; the process thread runs Cycle once
// per buffer. Both take one lock; the user-interface thread holds it only to exchange buffers
// (allocation and freeing happen outside it), and the process thread never waits for it: it tries
// for a short while and otherwise plays silence and skips the cycle.
//
// Xruns: a skipped cycle, and a cycle that follows the server's report of an xrun, are noted in
// the running streams' logs at the frames each had moved so far (a skipped cycle delays what
// plays and loses what was recorded there). The process thread alone notes; the logs are cleared
// by the user-interface thread before its stream starts.
//
// Completion: `playing` and `recording` say that the stream is running and that its completion
// message is still owed. Whoever ends the stream first (the cycle that finds a slot at its end,
// FinishPlay, FinishRec) takes the flag with one exchange and alone sends the message.
#include "platform/audio/XrunLog.h"
#include "plugins/PluginApi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class AsioTransfer {
public:
    static constexpr int kSlots = kAsioMaxChannels;

    struct Slot {
        bool active = false;
        std::int32_t length = 0;    // samples
        std::unique_ptr<float[]> samples;
        std::int32_t position = 0;  // samples already transferred
        std::int32_t formatCode = 0;
    };

    // One cycle's driver buffers: inputs[c] and outputs[c] for the channels that exist, of the
    // given sample type, `frames` samples each.
    struct Buffers {
        void* const* inputs;
        int inputCount;
        void* const* outputs;
        int outputCount;
        std::int32_t sampleType;
        int frames;
    };
    struct Ended {
        bool play = false;    // this cycle took the playing flag: send the playback message
        bool record = false;  // the same for recording
    };

    // Process thread. Moves each running slot's next samples (at most `frames`), writes silence
    // to every output sample that no slot fills, and settles which stream ended. xrun: the server
    // reported an xrun since the last cycle.
    Ended Cycle(const Buffers& b, bool xrun = false);

    // User-interface thread. Puts `fresh` into slot c and returns the buffer the slot held, to be
    // freed after the call.
    std::unique_ptr<float[]> ReplaceOutput(int c, Slot fresh);
    std::unique_ptr<float[]> ReplaceInput(int c, Slot fresh);
    // Empties every slot of a direction.
    void ClearOutputs();
    void ClearInputs();
    // Empties input slot c and returns what it held.
    Slot TakeInput(int c);

    std::atomic<bool> playing{false};
    std::atomic<bool> recording{false};
    // Positions in frames of the signal played, or of the recording recorded.
    XrunLog playXruns;
    XrunLog recordXruns;
    // User-interface thread, before the stream starts: forgets its xruns and frames.
    void ClearPlayXruns();
    void ClearRecordXruns();

private:
    bool TryLock();
    // Notes an xrun in the log of each running stream.
    void NoteXrun();
    void Clear(Slot (&slots)[kSlots]);

    std::mutex lock_;
    Slot out_[kSlots];
    Slot in_[kSlots];
    // Frames the running streams have moved, as of the last cycle that held the lock.
    std::atomic<std::int32_t> played_{0};
    std::atomic<std::int32_t> recorded_{0};
};
