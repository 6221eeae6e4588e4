// AsioLink.so on a real JACK server whose graph runs late while a loop-back run plays and records:
// another client of the server takes 0.3 s over one cycle, the server reports the xrun, and the
// plug-in answers it to kCallStreamDropouts for both streams at the frames they had moved by then.
#include "core/GlobalOptions.h"
#include "tests/plugins/asio/audio/JackLoopback.h"
#include "tests/plugins/mme/LoopbackRun.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mmetest;
using namespace jacktest;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr auto kStall = std::chrono::milliseconds(300);

// A client of its own on the server whose next cycle, once asked, takes kStall.
class LateClient {
public:
    explicit LateClient(const std::string& server)
    {
        jack_status_t status{};
        client_ = jack_client_open("quon-late", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, server.c_str());
        if (client_ && (jack_set_process_callback(client_, &Process, this) != 0 || jack_activate(client_) != 0)) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~LateClient()
    {
        if (client_)
            jack_client_close(client_);
    }
    LateClient(const LateClient&) = delete;
    LateClient& operator=(const LateClient&) = delete;

    bool Open() const { return client_ != nullptr; }
    void StallOnce() { stall_ = true; }
    bool Stalled() const { return !stall_; }

private:
    static int Process(jack_nframes_t, void* self)
    {
        if (static_cast<LateClient*>(self)->stall_.exchange(false))
            std::this_thread::sleep_for(kStall);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::atomic<bool> stall_{false};
};

// Whether one of the positions lies within [from, to].
bool AnyWithin(const std::vector<std::int64_t>& frames, std::int64_t from, std::int64_t to)
{
    return std::any_of(frames.begin(), frames.end(), [&](std::int64_t f) { return f >= from && f <= to; });
}

TEST(AsioLinkXrun, AGraphThatRunsLateIsAnsweredForBothStreamsWhereTheyWere)
{
    if (!HaveServers())
        GTEST_SKIP() << "no JACK servers (scripts/test.sh starts them)";
    ResetNotify();
    g_options.Reset();
    NotifyPump pump;
    CSoundManager sm;
    sm.mainWindow = pump.handle();
    ASSERT_TRUE(sm.LoadPlugin("AsioLink.dll"));
    ASSERT_TRUE(SelectServer(sm, kRate, kFormatFloat32));
    ASSERT_TRUE(RouteThroughTheLoop(sm));
    const std::string server = sm.playDevices[static_cast<std::size_t>(sm.playFormat.deviceListIndex)].deviceName;
    LateClient late(server);
    ASSERT_TRUE(late.Open());

    CWaveformData signal(3 * kRate);
    signal.sampleRate = kRate;
    signal.Zero(0, signal.count);
    ASSERT_EQ(sm.OpenRec(), 1);
    ASSERT_EQ(sm.OpenPlay(), 1);
    ASSERT_EQ(sm.StartRec(4 * kRate), 1);
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(sm.StartPlay(&signal, 0), 1);
    pump.PumpFor(std::chrono::milliseconds(1000));
    const double stallFrom = std::chrono::duration<double>(Clock::now() - start).count() * kRate;
    late.StallOnce();
    ASSERT_TRUE(pump.PumpUntil([&] { return late.Stalled(); }));
    pump.PumpFor(std::chrono::milliseconds(400));  // the stall, and the report after it
    const double stallTo = std::chrono::duration<double>(Clock::now() - start).count() * kRate;
    ASSERT_EQ(sm.FinishPlay(), 1);
    sm.PlayFinished();
    sm.ClosePlay();
    ASSERT_EQ(sm.FinishRec(), 1);
    const std::unique_ptr<CWaveformData> recording(sm.RecFinished());
    sm.CloseRec();

    std::vector<std::int64_t> played;
    std::vector<std::int64_t> recorded;
    sm.LastDropouts(&played, &recorded);
    // A loaded machine may make the server late at other times as well: the stall's xrun is one of
    // those answered, at frames the streams moved between the request and its report. A server
    // that runs late moves fewer frames than the clock says: half of them at least.
    const auto from = static_cast<std::int64_t>(stallFrom / 2);
    const auto to = static_cast<std::int64_t>(stallTo);
    EXPECT_TRUE(AnyWithin(played, from, to)) << "stall at " << stallFrom << " .. " << stallTo << ", "
                                             << played.size() << " xruns";
    EXPECT_TRUE(AnyWithin(recorded, from, to)) << recorded.size() << " xruns";
}

}  // namespace
