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
#include <vector>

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
    void CopyTo(T* out) const { std::copy(samples_.begin(), samples_.end(), out); }
    // Keeps size samples from in, the output for a length of count at rate (and level), in
    // place of what was kept.
    void Keep(const T* in, std::size_t size, int count, float rate, float level = 0.0f)
    {
        count_ = 0;
        samples_.assign(in, in + size);
        count_ = count;
        rate_ = rate;
        level_ = level;
    }
    void Clear()
    {
        std::vector<T>().swap(samples_);
        count_ = 0;
    }

private:
    std::vector<T> samples_;
    int count_ = 0;
    float rate_ = 0.0f;
    float level_ = 0.0f;
};
