#pragma once
// The last signal a deterministic generator made, kept so that the same signal asked for again
// (a run builds each test's signal twice, once for the block and once to prepare the analysis,
// and some analyses build their reference once more) is a copy instead of a second
// computation. A generator keeps only output that depends on nothing but the key (length, rate
// and level); state it leaves behind (tables, the runtime generator) it sets again on every
// call, whether the samples come from the memo or not. Each memo holds one signal and lives as
// long as the module. UI thread only, like the generators.
#include <algorithm>
#include <cstddef>
#include <new>

#include "platform/dsp/Aligned.h"

// Empties every memo, as at process start (for tests and benchmarks that need a first pass).
void ResetSignalMemos();

namespace signal_memo_detail {
// Adds a memo's reset to those ResetSignalMemos runs.
void Register(void (*reset)(void*), void* memo);
}  // namespace signal_memo_detail

template <class T>
class SignalMemo {
public:
    SignalMemo() { signal_memo_detail::Register([](void* m) { static_cast<SignalMemo*>(m)->Clear(); }, this); }
    SignalMemo(const SignalMemo&) = delete;
    SignalMemo& operator=(const SignalMemo&) = delete;

    // Whether the kept samples are those of count samples at rate (and level, for generators
    // that take one).
    bool Holds(int count, float rate, float level = 0.0f) const
    {
        return count_ == count && rate_ == rate && level_ == level && count > 0;
    }
    // The kept samples (Holds must be true).
    const T* data() const { return samples_.data(); }
    void CopyTo(T* out) const { std::copy_n(samples_.data(), samples_.size(), out); }
    // Keeps size samples from in, the output for a length of count at rate (and level), in
    // place of what was kept.
    void Keep(const T* in, std::size_t size, int count, float rate, float level = 0.0f)
    {
        count_ = 0;
        if (samples_.size() != size || samples_.data() == nullptr) {
            samples_ = AlignedBuffer<T>(size);
            if (samples_.data() == nullptr)
                throw std::bad_alloc();
        }
        std::copy_n(in, size, samples_.data());
        count_ = count;
        rate_ = rate;
        level_ = level;
    }
    void Clear()
    {
        samples_ = AlignedBuffer<T>();
        count_ = 0;
    }

private:
    // In an aligned block: long signals go on huge pages and reuse freed blocks (Aligned.h).
    AlignedBuffer<T> samples_;
    int count_ = 0;
    float rate_ = 0.0f;
    float level_ = 0.0f;
};
