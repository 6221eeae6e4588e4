#pragma once
// The last signal a deterministic generator made, kept so that the same signal asked for again
// (a run builds each test's signal twice, and some analyses build their reference once more) is
// a copy instead of a second computation. A generator uses its memo only for output that
// depends on nothing but the length and the rate it is keyed by; state the generator leaves
// behind (tables, the runtime generator) is set again by the generator on every call.
// UI thread only, like the generators.
#include <algorithm>
#include <vector>

class SignalMemo {
public:
    // Whether the kept samples are those of count samples at rate.
    bool Holds(int count, float rate) const
    {
        return count_ == count && rate_ == rate && count > 0;
    }
    // The kept samples (Holds must be true).
    void CopyTo(float* out) const { std::copy(samples_.begin(), samples_.end(), out); }
    // Keeps count samples from in, made at rate, in place of what was kept.
    void Keep(const float* in, int count, float rate)
    {
        count_ = 0;
        samples_.assign(in, in + std::max(count, 0));
        count_ = count;
        rate_ = rate;
    }

private:
    std::vector<float> samples_;
    int count_ = 0;
    float rate_ = 0.0f;
};
