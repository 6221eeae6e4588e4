#include "plugins/asio/AsioTransfer.h"

#include "plugins/asio/AsioSampleConverters.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Tries of the process thread for the lock before it gives the cycle up. The user-interface
// thread holds the lock for a few pointer exchanges, far shorter than this.
constexpr int kLockTries = 2000;

// Samples of slot s that this cycle moves; sets `ended` for a slot already at its end (the cycle
// after its last sample, one buffer later).
int Step(const AsioTransfer::Slot& s, int frames, bool* ended)
{
    const std::int32_t remaining = s.length - s.position;
    if (remaining <= 0)
        *ended = true;
    return std::clamp(remaining, 0, frames);
}

}  // namespace

bool AsioTransfer::TryLock()
{
    for (int i = 0; i < kLockTries; ++i) {
        if (lock_.try_lock())
            return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return false;
}

void AsioTransfer::NoteXrun()
{
    if (playing.load(std::memory_order_acquire))
        playXruns.Note(static_cast<std::uint64_t>(played_.load(std::memory_order_relaxed)));
    if (recording.load(std::memory_order_acquire))
        recordXruns.Note(static_cast<std::uint64_t>(recorded_.load(std::memory_order_relaxed)));
}

void AsioTransfer::ClearPlayXruns()
{
    playXruns.Clear();
    played_.store(0);
}

void AsioTransfer::ClearRecordXruns()
{
    recordXruns.Clear();
    recorded_.store(0);
}

AsioTransfer::Ended AsioTransfer::Cycle(const Buffers& b, bool xrun)
{
    const auto bytesPerSample = static_cast<std::size_t>(AsioSampleBytes(b.sampleType));
    const auto frames = static_cast<std::size_t>(std::max(b.frames, 0));
    if (!TryLock()) {
        for (int c = 0; c < b.outputCount; ++c)
            std::memset(b.outputs[c], 0, frames * bytesPerSample);
        NoteXrun();
        return {};
    }
    if (xrun)
        NoteXrun();
    bool recordEnded = false;
    bool playEnded = false;
    if (recording.load(std::memory_order_acquire)) {
        for (int c = 0; c < kSlots; ++c) {
            Slot& s = in_[c];
            if (!s.active)
                continue;
            const int n = Step(s, b.frames, &recordEnded);
            if (c < b.inputCount)
                AsioConvertInput(b.sampleType, n, b.inputs[c], s.samples.get() + s.position, s.formatCode);
            s.position += n;
            recorded_.store(s.position, std::memory_order_relaxed);
        }
    }
    const bool play = playing.load(std::memory_order_acquire);
    for (int c = 0; c < kSlots; ++c) {
        Slot& s = out_[c];
        std::size_t written = 0;
        if (play && s.active) {
            const int n = Step(s, b.frames, &playEnded);
            if (c < b.outputCount)
                AsioConvertOutput(b.sampleType, n, b.outputs[c], s.samples.get() + s.position, s.formatCode);
            s.position += n;
            played_.store(s.position, std::memory_order_relaxed);
            written = static_cast<std::size_t>(n);
        }
        if (c < b.outputCount && written < frames)
            std::memset(static_cast<char*>(b.outputs[c]) + written * bytesPerSample, 0,
                        (frames - written) * bytesPerSample);
    }
    // Taken under the lock: a stream started after this cycle (its slots need the lock) never
    // loses its flag to the end of the one before.
    Ended ended;
    ended.play = playEnded && playing.exchange(false);
    ended.record = recordEnded && recording.exchange(false);
    lock_.unlock();
    return ended;
}

std::unique_ptr<float[]> AsioTransfer::ReplaceOutput(int c, Slot fresh)
{
    std::lock_guard guard(lock_);
    std::swap(out_[c], fresh);
    return std::move(fresh.samples);
}

std::unique_ptr<float[]> AsioTransfer::ReplaceInput(int c, Slot fresh)
{
    std::lock_guard guard(lock_);
    std::swap(in_[c], fresh);
    return std::move(fresh.samples);
}

void AsioTransfer::Clear(Slot (&slots)[kSlots])
{
    Slot old[kSlots];
    {
        std::lock_guard guard(lock_);
        for (int c = 0; c < kSlots; ++c)
            std::swap(slots[c], old[c]);
    }
}

void AsioTransfer::ClearOutputs() { Clear(out_); }

void AsioTransfer::ClearInputs() { Clear(in_); }

AsioTransfer::Slot AsioTransfer::TakeInput(int c)
{
    Slot taken;
    std::lock_guard guard(lock_);
    std::swap(in_[c], taken);
    return taken;
}
