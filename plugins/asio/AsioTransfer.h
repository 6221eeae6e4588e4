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
// Completion: `playing` and `recording` say that the stream is running and that its completion
// message is still owed. Whoever ends the stream first (the cycle that finds a slot at its end,
// FinishPlay, FinishRec) takes the flag with one exchange and alone sends the message.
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
    // to every output sample that no slot fills, and settles which stream ended.
    Ended Cycle(const Buffers& b);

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

private:
    bool TryLock();
    void Clear(Slot (&slots)[kSlots]);

    std::mutex lock_;
    Slot out_[kSlots];
    Slot in_[kSlots];
};
