#pragma once
// A loop-back run through the sound manager, handled as the test-run driver handles it: record
// opened and started first, then playback; on MM_WOM_DONE PlayFinished, ClosePlay and FinishRec;
// on MM_WIM_DATA RecFinished and CloseRec. The messages come through a pumped notify handle.
#include "engine/host/SoundManager.h"
#include "tests/platform/audio/NotifyPump.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace mmetest {

struct LoopbackResult {
    std::unique_ptr<CWaveformData> recording;
    int playDone = 0;   // MM_WOM_DONE messages
    int recordDone = 0; // MM_WIM_DATA messages
};

// Index of the first device of `devices` whose display name is `name`, or -1.
inline int FindDevice(const std::vector<DeviceInfo>& devices, const std::string& name)
{
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (name == devices[i].displayName)
            return static_cast<int>(i);
    return -1;
}

// Handles the completion messages of one run; install before starting.
inline void HandleAsDriver(CSoundManager& sm, NotifyPump& pump, LoopbackResult& result)
{
    pump.then = [&sm, &result](const NotifyPump::Message& m) {
        if (m.message == MM_WOM_DONE) {
            ++result.playDone;
            EXPECT_EQ(sm.PlayFinished(), 1);
            EXPECT_EQ(sm.ClosePlay(), 1);
            EXPECT_EQ(sm.FinishRec(), 1);
        } else if (m.message == MM_WIM_DATA) {
            ++result.recordDone;
            result.recording.reset(sm.RecFinished());
            EXPECT_EQ(sm.CloseRec(), 1);
        }
    };
}

// Plays signal on the selected play device while recording signal->count + extraFrames frames on
// the selected record device; returns when both messages have been handled (and a little later,
// to see that no further message comes).
inline LoopbackResult RunLoopback(CSoundManager& sm, NotifyPump& pump, CWaveformData& signal, int extraFrames)
{
    LoopbackResult result;
    HandleAsDriver(sm, pump, result);
    EXPECT_EQ(sm.OpenRec(), 1);
    EXPECT_EQ(sm.OpenPlay(), 1);
    EXPECT_EQ(sm.StartRec(static_cast<int>(signal.count) + extraFrames), 1);
    EXPECT_EQ(sm.StartPlay(&signal, 0), 1);
    EXPECT_TRUE(pump.PumpUntil([&] { return result.recordDone > 0; }));
    pump.PumpFor(std::chrono::milliseconds(60));
    pump.then = nullptr;
    return result;
}

// ThreadSanitizer starts a background thread of its own along with the first thread the program
// creates, and keeps it: a count taken before that would find one thread more afterwards. A
// thread started and joined here before the first count brings it up (in other builds it leaves
// nothing behind), so that counts before and after see only the program's own threads change.
inline void StartRuntimeThreads()
{
    static const bool started = [] {
        pid_t tid = 0;
        std::thread([&tid] { tid = gettid(); }).join();
        // The joined thread leaves the task list a moment after join returns.
        const std::string task = "/proc/self/task/" + std::to_string(tid);
        for (int i = 0; i < 1000 && access(task.c_str(), F_OK) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }();
    (void)started;
}

// Threads of this process, to see that a plug-in leaves none behind.
inline int ThreadCount()
{
    StartRuntimeThreads();
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// x after a trip through format code `code` and back, from first principles: rounded to the
// nearest step of the width and saturated; 8-bit codes read back as (b - 127.5) / 128 - 0.001.
inline float RoundTrip(float x, int code)
{
    auto steps = [x](int bits) {
        const double scale = std::ldexp(1.0, bits - 1);
        return std::clamp(std::nearbyint(x * scale), -scale, scale - 1.0);
    };
    switch (code) {
    case 8: return static_cast<float>((steps(8) + 128 - 127.5) / 128.0 - 0.001);
    case 16: return static_cast<float>(steps(16) / 32768.0);
    case 24: return static_cast<float>(steps(24) / 8388608.0);
    case 32: return static_cast<float>(steps(32) / 2147483648.0);
    default: return x;
    }
}

// The frame of `recording` where frame `from` of `signal` appears, followed by the next frames, both
// channels equal to expected(value), among the candidates first, first + step, ...; -1 if none.
template <typename Expected>
int FindSignal(const CWaveformData& recording, const CWaveformData& signal, int from, int frames, int first,
               int step, Expected expected, int probeFrames = 64)
{
    for (int offset = first; offset + frames <= static_cast<int>(recording.count); offset += step) {
        bool match = true;
        for (int k = 0; k < probeFrames && match; ++k)
            match = recording.left[offset + k] == expected(signal.left[from + k]) &&
                    recording.right[offset + k] == expected(signal.right[from + k]);
        if (match)
            return offset;
    }
    return -1;
}

// A test signal of count frames: `lead` frames of silence, signalFrames frames of two different
// tones (starting off zero), then silence.
inline std::unique_ptr<CWaveformData> MakeSignal(int count, int signalFrames, float rate, int lead = 0)
{
    auto s = std::make_unique<CWaveformData>(count);
    s->sampleRate = rate;
    s->Zero(0, count);
    for (int k = 0; k < signalFrames; ++k) {
        const double t = (k + 1) / static_cast<double>(rate);
        s->left[lead + k] = static_cast<float>(0.7 * std::sin(2 * std::numbers::pi * 997 * t) + 0.05);
        s->right[lead + k] = static_cast<float>(-0.45 * std::sin(2 * std::numbers::pi * 3001 * t + 0.3) - 0.02);
    }
    return s;
}

}  // namespace mmetest
