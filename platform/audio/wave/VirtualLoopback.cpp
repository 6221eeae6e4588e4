/*
 * Passes audio from a play stream to a record stream through a ring of samples that a clock thread
 * advances in real time. The first stream to attach starts the clock. On a tick it decodes a
 * period of frames into the ring and encodes older ones out of it; detaching the last stream stops
 * and joins it. One mutex guards the stream pointers and the ring and is held through a tick, so
 * the clock no longer touches a stream once Detach has returned.
 */
#include "platform/audio/wave/VirtualLoopback.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

constexpr int kLineChannels = 8;

class VirtualLoopback {
public:
    ~VirtualLoopback() { StopClock(); }

    WaveResult Attach(WaveStream* stream);
    void Detach(WaveStream* stream);

private:
    WaveStream*& Side(WaveStream::Direction d) { return d == WaveStream::Direction::Out ? play_ : record_; }
    void StopClock();
    void Run(int rate);
    void Tick(std::size_t frames);
    void TakeIntoLine(std::size_t frames);
    void GiveFromLine(std::size_t frames);
    // The frame number is reduced to a slot here: in a ring of 1264 frames, frame 1300 lies in
    // slot 36, and its channel 2 at index 36 * 8 + 2 = 290.
    double& Line(std::uint64_t frame, int channel)
    {
        return line_[(frame % lineFrames_) * kLineChannels + static_cast<std::size_t>(channel)];
    }

    std::mutex mutex_;  // guards everything below; held while a tick runs
    std::condition_variable wake_;
    WaveStream* play_ = nullptr;
    WaveStream* record_ = nullptr;
    int rate_ = 0;
    bool quit_ = false;
    std::thread clock_;
    std::uint64_t frameClock_ = 0;  // frames moved since the clock started
    std::size_t lineFrames_ = 0;
    std::vector<double> line_;       // ring of lineFrames_ frames of kLineChannels
    std::vector<std::uint8_t> bytes_;
};

VirtualLoopback& Loopback()
{
    static VirtualLoopback loopback;
    return loopback;
}

WaveResult VirtualLoopback::Attach(WaveStream* stream)
{
    std::lock_guard lock(mutex_);
    WaveStream*& side = Side(stream->direction());
    if (side)
        return WaveResult::Allocated;
    const int rate = stream->format().sampleRate;
    if ((play_ || record_) && rate != rate_)
        return WaveResult::BadFormat;
    side = stream;
    if (!clock_.joinable()) {
        rate_ = rate;
        quit_ = false;
        frameClock_ = 0;
        const std::size_t period = static_cast<std::size_t>(VirtualLoopbackPeriodFrames(rate));
        // One period beyond the latency is just enough: once a period is written, the oldest frame
        // left is the next one due out. At 48000 Hz the ring has 240 + 1024 = 1264 frames.
        lineFrames_ = period + static_cast<std::size_t>(kVirtualLoopbackLatencyFrames);
        line_.assign(lineFrames_ * kLineChannels, 0.0);
        bytes_.resize(period * kLineChannels * 4);
        clock_ = std::thread([this, rate] { Run(rate); });
    }
    return WaveResult::Ok;
}

void VirtualLoopback::Detach(WaveStream* stream)
{
    {
        std::lock_guard lock(mutex_);
        WaveStream*& side = Side(stream->direction());
        if (side == stream)
            side = nullptr;
        if (play_ || record_)
            return;
    }
    StopClock();
}

void VirtualLoopback::StopClock()
{
    std::thread clock;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        // Moved out under the lock but joined without it, since Run needs the mutex to wake and
        // see quit_. The emptied clock_ lets the next Attach start a new clock.
        clock = std::move(clock_);
    }
    wake_.notify_all();
    if (clock.joinable())
        clock.join();
}

void VirtualLoopback::Run(int rate)
{
    using Clock = std::chrono::steady_clock;
    const int period = VirtualLoopbackPeriodFrames(rate);
    const Clock::time_point start = Clock::now();
    std::unique_lock lock(mutex_);
    for (std::uint64_t ticks = 1; !quit_; ++ticks) {
        // Each period is due when its last frame would have passed; a late thread catches up
        // and never drops a frame.
        const std::chrono::duration<double> offset(static_cast<double>(ticks) * period / rate);
        // Due times count from the start, not from the last tick, so rounding and late wake-ups do
        // not add up. The wait releases the mutex, which lets Attach and Detach in.
        const auto due = start + std::chrono::duration_cast<Clock::duration>(offset);
        if (wake_.wait_until(lock, due, [this] { return quit_; }))
            break;
        Tick(static_cast<std::size_t>(period));
    }
}

void VirtualLoopback::Tick(std::size_t frames)
{
    // Taking comes first for periods longer than the latency: at 384000 Hz a period is 1920
    // frames, and the last 896 given are among those just taken. Both steps address the line by
    // frameClock_, so it advances last.
    TakeIntoLine(frames);
    GiveFromLine(frames);
    frameClock_ += frames;
}

void VirtualLoopback::TakeIntoLine(std::size_t frames)
{
    std::size_t taken = 0;
    int channels = 0;
    SampleKind kind = SampleKind::S16;
    int width = 0;
    if (play_) {
        const StreamFormat& f = play_->format();
        channels = std::min(f.channels, kLineChannels);
        kind = f.kind;
        width = f.bytesPerSample;
        bytes_.resize(std::max(bytes_.size(), frames * static_cast<std::size_t>(f.blockAlign)));
        taken = play_->TakeFrames(bytes_.data(), frames);
        for (std::size_t i = 0; i < taken; ++i) {
            const std::uint8_t* frame = bytes_.data() + i * static_cast<std::size_t>(f.blockAlign);
            for (int c = 0; c < channels; ++c)
                Line(frameClock_ + i, c) = DecodeSample(kind, frame + c * width);
        }
        // What was taken has entered the line: for this device that is played.
        play_->MarkPlayed(taken);
    }
    // Clears what this period did not fill, or the previous lap of the ring would be heard again.
    // With stereo and 100 of 240 frames taken, frames 0 to 99 clear channels 2 to 7 and the rest
    // clear all eight.
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = i < taken ? channels : 0; c < kLineChannels; ++c)
            Line(frameClock_ + i, c) = 0.0;
}

void VirtualLoopback::GiveFromLine(std::size_t frames)
{
    if (!record_ || !record_->IsRecording())
        return;
    const StreamFormat& f = record_->format();
    const auto block = static_cast<std::size_t>(f.blockAlign);
    bytes_.resize(std::max(bytes_.size(), frames * block));
    // Frames before the start of the line read slots never written, which hold silence.
    const std::uint64_t first = frameClock_ + lineFrames_ - static_cast<std::uint64_t>(kVirtualLoopbackLatencyFrames);
    for (std::size_t i = 0; i < frames; ++i) {
        std::uint8_t* frame = bytes_.data() + i * block;
        for (int c = 0; c < f.channels; ++c) {
            const double x = c < kLineChannels ? Line(first + i, c) : 0.0;
            EncodeSample(f.kind, x, frame + c * f.bytesPerSample);
        }
    }
    record_->StoreFrames(bytes_.data(), frames);
}

class VirtualStream : public WaveStream {
public:
    using WaveStream::WaveStream;

    WaveResult Reset() override
    {
        std::lock_guard lock(mutex_);
        ReturnAllLocked();
        return WaveResult::Ok;
    }
    bool Shutdown() override
    {
        // Afterwards the clock holds no pointer to the stream, so Close can destroy it at once.
        Loopback().Detach(this);
        return true;
    }
};

}  // namespace

// Five milliseconds in whole frames, rounded down: 220 at 44100 Hz. Below 6400 Hz the minimum of
// 32 applies.
int VirtualLoopbackPeriodFrames(int sampleRate) { return std::max(32, sampleRate / 200); }

WaveResult OpenVirtualStream(WaveStream::Direction direction, const StreamFormat& format,
                             NotifyHandle window, std::unique_ptr<WaveStream>* stream)
{
    if (format.channels > kLineChannels)
        return WaveResult::BadFormat;
    auto s = std::make_unique<VirtualStream>(direction, format, window);
    const WaveResult r = Loopback().Attach(s.get());
    if (r == WaveResult::Ok)
        *stream = std::move(s);
    return r;
}
