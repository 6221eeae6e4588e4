// The per-cycle transfer between the slots and the driver's buffers, on buffers of our own: how
// many samples move each cycle, the silence written where no slot plays, the end of a stream one
// cycle after its last sample, and one completion per stream whoever ends it.
#include "plugins/asio/AsioSampleConverters.h"
#include "plugins/asio/AsioTransfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 256;
constexpr int kPorts = 4;

struct Driver {
    Driver() : in(kPorts, std::vector<float>(kFrames)), out(kPorts, std::vector<float>(kFrames))
    {
        for (int c = 0; c < kPorts; ++c) {
            inputs[c] = in[static_cast<std::size_t>(c)].data();
            outputs[c] = out[static_cast<std::size_t>(c)].data();
        }
    }
    AsioTransfer::Ended Cycle(AsioTransfer& t, int ports = kPorts)
    {
        return t.Cycle({inputs, ports, outputs, ports, kAsioFloat32LSB, kFrames});
    }
    std::vector<std::vector<float>> in, out;
    void* inputs[kPorts];
    void* outputs[kPorts];
};

// A slot of n samples 1, 2, 3, ...
AsioTransfer::Slot Ramp(int n)
{
    auto samples = std::make_unique<float[]>(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        samples[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
    return {true, n, std::move(samples), 0, 33};
}

TEST(AsioTransfer, PlaysEachSampleOnceThenSilenceAndEndsOneCycleLater)
{
    AsioTransfer t;
    Driver d;
    for (auto& port : d.out)
        std::fill(port.begin(), port.end(), 0.7f);  // what the ports held before: never replayed
    t.ReplaceOutput(1, Ramp(300));
    t.playing = true;

    AsioTransfer::Ended e = d.Cycle(t);
    EXPECT_FALSE(e.play);
    for (int k = 0; k < kFrames; ++k)
        ASSERT_EQ(d.out[1][static_cast<std::size_t>(k)], k + 1.0f);
    for (int c : {0, 2, 3})
        for (float x : d.out[static_cast<std::size_t>(c)])
            ASSERT_EQ(x, 0.0f);

    e = d.Cycle(t);
    EXPECT_FALSE(e.play);  // the last 44 samples went out this cycle
    for (int k = 0; k < kFrames; ++k)
        ASSERT_EQ(d.out[1][static_cast<std::size_t>(k)], k < 44 ? k + 257.0f : 0.0f) << k;

    e = d.Cycle(t);
    EXPECT_TRUE(e.play);  // one cycle after the last sample
    EXPECT_FALSE(t.playing);
    for (float x : d.out[1])
        ASSERT_EQ(x, 0.0f);
    EXPECT_FALSE(d.Cycle(t).play);  // and only once
}

TEST(AsioTransfer, RecordsIntoTheSlotAndEndsWhenItIsFull)
{
    AsioTransfer t;
    Driver d;
    for (int k = 0; k < kFrames; ++k)
        d.in[2][static_cast<std::size_t>(k)] = -0.25f * static_cast<float>(k);
    t.ReplaceInput(2, Ramp(kFrames + 10));
    t.recording = true;
    EXPECT_FALSE(d.Cycle(t).record);
    EXPECT_FALSE(d.Cycle(t).record);
    EXPECT_TRUE(d.Cycle(t).record);
    const AsioTransfer::Slot s = t.TakeInput(2);
    ASSERT_EQ(s.position, kFrames + 10);
    for (int k = 0; k < kFrames; ++k)
        ASSERT_EQ(s.samples[static_cast<std::size_t>(k)], -0.25f * static_cast<float>(k));
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ(s.samples[static_cast<std::size_t>(kFrames + k)], -0.25f * static_cast<float>(k));
}

// A stream ended by FinishPlay first: the cycle that then finds the slot at its end sends nothing.
TEST(AsioTransfer, TheFlagIsTakenOnceWhoeverEndsFirst)
{
    AsioTransfer t;
    Driver d;
    t.ReplaceOutput(0, Ramp(10));
    t.playing = true;
    d.Cycle(t);
    EXPECT_TRUE(t.playing.exchange(false));  // FinishPlay
    EXPECT_FALSE(d.Cycle(t).play);
    EXPECT_FALSE(d.Cycle(t).play);
}

// A route on a channel the server lacks (more than its ports) still runs to its end, so the stream
// completes; nothing is written past the ports.
TEST(AsioTransfer, SlotsBeyondThePortsStillEnd)
{
    AsioTransfer t;
    Driver d;
    std::fill(d.out[3].begin(), d.out[3].end(), 0.7f);
    t.ReplaceOutput(3, Ramp(kFrames));
    t.ReplaceInput(3, Ramp(kFrames));
    t.playing = true;
    t.recording = true;
    d.Cycle(t, 2);
    const AsioTransfer::Ended e = d.Cycle(t, 2);
    EXPECT_TRUE(e.play);
    EXPECT_TRUE(e.record);
    for (float x : d.out[3])
        ASSERT_EQ(x, 0.7f);  // not a port of this cycle: never touched
}

}  // namespace
