// The channel counts of the device list on a card whose PCMs share one hardware stream: a fake
// ALSA where a PCM of a card is refused (busy) while another PCM of the same card and direction is
// open, as the kernel refuses a second open of one card's stream.
#include "platform/audio/wave/AlsaPcm.h"
#include "platform/audio/wave/WaveApi.h"
#include "tests/platform/audio/WaveLayerFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FakePcm {
    std::string name;
    std::string card;  // empty: a PCM of no card (a sound server's)
    AlsaChannelRange range;
    int expectedChannels;
};

// Two cards, each listed under the names their ALSA configuration gives them, and a server PCM.
const std::vector<FakePcm> kPcms = {
    {"hw:CARD=Studio,DEV=0", "Studio", {2, 10, true}, 10},
    {"plughw:CARD=Studio,DEV=0", "Studio", {1, 10000, false}, 2},
    {"front:CARD=Studio,DEV=0", "Studio", {2, 2, false}, 2},
    {"surround51:CARD=Studio,DEV=0", "Studio", {6, 6, false}, 6},
    {"surround71:CARD=Studio,DEV=0", "Studio", {8, 8, false}, 8},
    {"sysdefault:CARD=Studio", "Studio", {1, 10000, false}, 2},
    {"dmix:CARD=Studio,DEV=0", "Studio", {2, 2, false}, 2},
    {"hw:CARD=Usb,DEV=0", "Usb", {4, 4, true}, 4},
    {"plughw:CARD=Usb,DEV=0", "Usb", {1, 10000, false}, 2},
    {"pulse", "", {1, 32, false}, 2},
};

// The fake: an open holds its card's stream (of its direction) for a few milliseconds while the
// range is read; an open of a card whose stream is held fails with -EBUSY. It also notes whether
// the two cards were ever probed at the same time: the first probe of each card waits (up to a
// second) for the other card's to begin.
class SharedStreamCards {
public:
    int Read(const std::string& name, bool playback, AlsaChannelRange* range)
    {
        const FakePcm* pcm = Find(name);
        if (pcm == nullptr)
            return -ENOENT;
        const std::string stream = pcm->card + (playback ? "/out" : "/in");
        {
            std::unique_lock lock(mutex_);
            ++calls_[name + (playback ? "/out" : "/in")];
            if (!pcm->card.empty()) {
                if (held_.count(stream) != 0)
                    return -EBUSY;
                held_.insert(stream);
                if (startedCards_.insert(pcm->card).second) {
                    changed_.notify_all();
                    if (!changed_.wait_for(lock, std::chrono::seconds(1), [this] { return startedCards_.size() >= 2; }))
                        cardsApart_ = true;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        *range = pcm->range;
        std::lock_guard lock(mutex_);
        held_.erase(stream);
        return 0;
    }
    bool CardsProbedSideBySide()
    {
        std::lock_guard lock(mutex_);
        return !cardsApart_ && startedCards_.size() == 2;
    }
    int Calls(const std::string& pcmAndDirection)
    {
        std::lock_guard lock(mutex_);
        return calls_[pcmAndDirection];
    }

private:
    static const FakePcm* Find(const std::string& name)
    {
        for (const FakePcm& p : kPcms)
            if (p.name == name)
                return &p;
        return nullptr;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    std::set<std::string> startedCards_;
    std::map<std::string, int> calls_;
    bool cardsApart_ = false;
};

class SiblingPcmProbeTest : public WaveLayerFixture {
protected:
    void SetUp() override
    {
        WaveLayerFixture::SetUp();
        SetAlsaChannelReaderForTest(
            [this](const std::string& name, bool playback, AlsaChannelRange* range) { return cards.Read(name, playback, range); });
        std::vector<std::string> names;
        for (const FakePcm& p : kPcms)
            names.push_back(p.name);
        SetAlsaDeviceNamesForTest(names);
    }
    void TearDown() override
    {
        SetAlsaChannelReaderForTest(nullptr);
        WaveLayerFixture::TearDown();
    }
    SharedStreamCards cards;
};

TEST_F(SiblingPcmProbeTest, EveryPcmOfACardIsReadOneAfterAnotherAndCardsSideBySide)
{
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(WaveOutDeviceCount(), kPcms.size() + 1);
    // The list is read within its bound (one second and a half), with every answer in.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    for (std::size_t i = 0; i < kPcms.size(); ++i) {
        const auto device = static_cast<int>(i + 1);  // after the virtual loop-back
        WaveDeviceCaps out;
        WaveDeviceCaps in;
        ASSERT_EQ(WaveOutGetCaps(device, &out), WaveResult::Ok);
        ASSERT_EQ(WaveInGetCaps(device, &in), WaveResult::Ok);
        EXPECT_EQ(out.channels, kPcms[i].expectedChannels) << kPcms[i].name << " playback";
        EXPECT_EQ(in.channels, kPcms[i].expectedChannels) << kPcms[i].name << " recording";
        // Asked once each way: nothing was refused as busy.
        EXPECT_EQ(cards.Calls(kPcms[i].name + "/out"), 1) << kPcms[i].name;
        EXPECT_EQ(cards.Calls(kPcms[i].name + "/in"), 1) << kPcms[i].name;
    }
    EXPECT_TRUE(cards.CardsProbedSideBySide());
}

// A card held by another program for a moment: its PCMs are asked again after their siblings,
// and each is read once the card is free.
TEST_F(SiblingPcmProbeTest, APcmBusyAtFirstIsAskedAgainAfterItsSiblings)
{
    std::mutex mutex;
    std::map<std::string, int> refused;
    SetAlsaChannelReaderForTest([&](const std::string& name, bool playback, AlsaChannelRange* range) {
        {
            std::lock_guard lock(mutex);
            if (name.rfind("hw:", 0) == 0 && refused[name + (playback ? "/out" : "/in")]++ == 0)
                return -EBUSY;
        }
        return cards.Read(name, playback, range);
    });
    ASSERT_EQ(WaveOutDeviceCount(), kPcms.size() + 1);
    WaveDeviceCaps caps;
    ASSERT_EQ(WaveOutGetCaps(1, &caps), WaveResult::Ok);
    EXPECT_STREQ(caps.name, "hw:CARD=Studio,DEV=0");
    EXPECT_EQ(caps.channels, 10);
    ASSERT_EQ(WaveInGetCaps(8, &caps), WaveResult::Ok);
    EXPECT_STREQ(caps.name, "hw:CARD=Usb,DEV=0");
    EXPECT_EQ(caps.channels, 4);
    std::lock_guard lock(mutex);
    EXPECT_EQ(refused["hw:CARD=Studio,DEV=0/out"], 2);
}

}  // namespace
