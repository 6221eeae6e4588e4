#pragma once
// The xruns a stream recovered from (a playback that ran dry, a recording that overflowed), each
// at its position in the stream's own timeline: the frames played or recorded before it. There
// the signal gapped, or every later frame moved. One thread notes them (the stream's audio
// thread) without waiting or allocating; any thread reads. Positions beyond kXrunPositionsKept are
// counted, not kept.
#include <atomic>
#include <cstdint>
#include <vector>

inline constexpr int kXrunPositionsKept = 16;

// What a log held at one moment; kept by its owner after the stream is gone.
struct XrunSnapshot {
    std::uint32_t count = 0;            // every xrun noted
    std::vector<std::uint64_t> frames;  // the first positions kept, in order
};

class XrunLog {
public:
    // The noting thread only.
    void Note(std::uint64_t frame) noexcept
    {
        const std::uint32_t n = count_.load(std::memory_order_relaxed);
        if (n < kXrunPositionsKept)
            frames_[n].store(frame, std::memory_order_relaxed);
        count_.store(n + 1, std::memory_order_release);
    }
    // Forgets every xrun; by the noting thread, or while no xrun can be noted.
    void Clear() noexcept { count_.store(0, std::memory_order_release); }

    XrunSnapshot Snapshot() const
    {
        XrunSnapshot s;
        s.count = count_.load(std::memory_order_acquire);
        const std::uint32_t kept = s.count < kXrunPositionsKept ? s.count : kXrunPositionsKept;
        for (std::uint32_t i = 0; i < kept; ++i)
            s.frames.push_back(frames_[i].load(std::memory_order_relaxed));
        return s;
    }

private:
    std::atomic<std::uint32_t> count_{0};
    std::atomic<std::uint64_t> frames_[kXrunPositionsKept] = {};
};
