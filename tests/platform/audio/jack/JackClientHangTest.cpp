// JackClient beside a JACK server that does not answer: libjack lets one open or close at a time
// in a process, and waits for a server's reply without a bound. A server that stops answering
// before an open, during one, or while a client of it closes, fails only its own calls: an open
// of another server made next gets its client.
#include "platform/audio/StuckThreads.h"
#include "platform/audio/jack/JackClient.h"
#include "platform/audio/jack/JackServerSocket.h"
#include "tests/plugins/asio/audio/PrivateJackServer.h"
#include "tests/support/ResumeGuard.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kClientName = "quon-hang-test";

// A socket of the test's own at a server's path that takes every connection and never answers:
// a server whose request thread hangs right after taking the connection (while it answers).
class SilentServer {
public:
    explicit SilentServer(const std::string& name) : name_(name), path_(JackServerSocketPath(name))
    {
        unlink(path_.c_str());
        listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(listening_, 16) != 0)
            return;
        taker_ = std::thread([this] {
            while (!stop_.load()) {
                pollfd waiting{listening_, POLLIN, 0};
                if (poll(&waiting, 1, 20) == 1)
                    if (const int fd = accept(listening_, nullptr, nullptr); fd >= 0)
                        taken_.push_back(fd);
            }
        });
    }
    ~SilentServer()
    {
        stop_ = true;
        if (taker_.joinable())
            taker_.join();
        for (const int fd : taken_)
            close(fd);  // a call still waiting on one gets end-of-file
        close(listening_);
        unlink(path_.c_str());
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    const std::string& Name() const { return name_; }
    bool Listening() const { return taker_.joinable(); }

private:
    std::string name_;
    std::string path_;
    int listening_ = -1;
    std::atomic<bool> stop_{false};
    std::vector<int> taken_;  // the taker thread's own until it ends
    std::thread taker_;
};

// An open of `server` now, with its time.
std::unique_ptr<JackClient> OpenTimed(const std::string& server, double& seconds)
{
    const auto start = Clock::now();
    std::unique_ptr<JackClient> client = JackClient::Open(server, kClientName, 2);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return client;
}

// Waits until the server counts as answering again, at most `limit`.
bool AnswersWithin(const std::string& server, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (JackClient::NotAnswering(server) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !JackClient::NotAnswering(server);
}

// Every server's guard lets it go on well past the bounds of the calls under test.
constexpr std::chrono::seconds kGuardAfter{30};

TEST(JackClientHangTest, OpenThatAServerLeavesWaitingHoldsNoOtherServer)
{
    jacktest::PrivateJackServer running("second");
    ASSERT_TRUE(running.Start(48000));
    const SilentServer silent("quonsilent" + running.Name());
    ASSERT_TRUE(silent.Listening());

    double took = 0;
    EXPECT_EQ(OpenTimed(silent.Name(), took), nullptr);
    std::printf("open of the silent server gave up after %.3f s\n", took);
    const std::unique_ptr<JackClient> other = OpenTimed(running.Name(), took);
    std::printf("open of the running server took %.3f s\n", took);
    ASSERT_NE(other, nullptr) << "the open left waiting holds the other server's";
    EXPECT_EQ(other->SampleRate(), 48000u);
}

// How a server stops answering, and how it goes on.
struct Silence {
    const char* name;
    bool (*begin)(jacktest::PrivateJackServer&);
    void (*end)(jacktest::PrivateJackServer&);
};

void PrintTo(const Silence& silence, std::ostream* out) { *out << silence.name; }

const Silence kSilences[] = {
    {"Stopped",
     [](jacktest::PrivateJackServer& s) {
         s.Stop();
         return true;
     },
     [](jacktest::PrivateJackServer& s) { s.Continue(); }},
    {"RequestThreadHung", [](jacktest::PrivateJackServer& s) { return s.HangRequests(); },
     [](jacktest::PrivateJackServer& s) { s.AnswerAgain(); }},
};

const Silence& kHung = kSilences[1];

// Two servers: one that stops answering, one that keeps running.
class JackClientHungServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(silent_.Start(48000));
        ASSERT_TRUE(running_.Start(48000));
    }
    void BeginSilence(const Silence& silence)
    {
        ASSERT_TRUE(silence.begin(silent_)) << "the server's request thread cannot be held here";
        guard_.emplace(kGuardAfter, [this, &silence] { silence.end(silent_); });
        end_ = silence.end;
    }
    void EndSilence()
    {
        end_(silent_);
        guard_->Cancel();
        EXPECT_FALSE(guard_->Fired()) << "a call waited for the silent server";
    }

    jacktest::PrivateJackServer silent_{"loss"};
    jacktest::PrivateJackServer running_{"second"};
    std::optional<testsupport::ResumeGuard> guard_;
    void (*end_)(jacktest::PrivateJackServer&) = nullptr;
};

class JackClientSilenceTest : public JackClientHungServerTest, public ::testing::WithParamInterface<Silence> {};

// A server that does not answer before it is asked: its open fails within the bound, the next one
// at once; the other server opens meanwhile, and once the first goes on it opens again.
// (A stopped server is told without being asked at all.)
TEST_F(JackClientHungServerTest, ServerHungBeforeTheOpenHoldsOnlyItsOwnOpens)
{
    BeginSilence(kHung);
    double took = 0;
    EXPECT_EQ(OpenTimed(silent_.Name(), took), nullptr);
    std::printf("first open of the silent server gave up after %.3f s\n", took);
    EXPECT_TRUE(JackClient::NotAnswering(silent_.Name()));
    EXPECT_EQ(OpenTimed(silent_.Name(), took), nullptr);
    EXPECT_LT(took, std::chrono::duration<double>(kServerAnswerWait).count() / 2) << "asked again";
    const std::unique_ptr<JackClient> other = OpenTimed(running_.Name(), took);
    std::printf("open of the running server took %.3f s\n", took);
    EXPECT_NE(other, nullptr) << "the silent server's open holds the other server's";

    EndSilence();
    EXPECT_TRUE(AnswersWithin(silent_.Name(), std::chrono::seconds(5)));
    EXPECT_NE(JackClient::Open(silent_.Name(), kClientName, 2), nullptr);
}

// A client of a server that has stopped answering is closed: the close is left to end by itself,
// and the other server opens meanwhile.
TEST_P(JackClientSilenceTest, CloseOnASilentServerHoldsNoOtherServer)
{
    std::unique_ptr<JackClient> client = JackClient::Open(silent_.Name(), kClientName, 2);
    ASSERT_NE(client, nullptr);
    BeginSilence(GetParam());
    const auto start = Clock::now();
    client.reset();
    std::printf("the close returned after %.3f s\n", std::chrono::duration<double>(Clock::now() - start).count());
    double took = 0;
    const std::unique_ptr<JackClient> other = OpenTimed(running_.Name(), took);
    std::printf("open of the running server took %.3f s\n", took);
    EXPECT_NE(other, nullptr) << "the close left waiting holds the other server's open";
    EndSilence();
    EXPECT_TRUE(AnswersWithin(silent_.Name(), std::chrono::seconds(5)));
    const std::unique_ptr<JackClient> again = OpenTimed(silent_.Name(), took);
    std::printf("open of the server gone on took %.3f s\n", took);
    EXPECT_NE(again, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Silences, JackClientSilenceTest, ::testing::ValuesIn(kSilences),
                         [](const ::testing::TestParamInfo<Silence>& row) { return std::string(row.param.name); });

}  // namespace
