// The main window with the real plug-ins while a PulseAudio server of the test's own does not
// answer (stopped, as a hung server): every wait on it keeps the window answering (the longest
// wait between ticks of a 20 ms timer stays under half a second), the user is told once that the
// device does not answer, within the bound on a server's answer, and the devices that need no
// server keep working meanwhile. The same holds where a run's server stops answering in the
// middle of the run, and at start-up. A guard lets the server go on should a wait hang.
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/AvailModesDlg.h"
#include "app/QuonDlg.h"
#include "app/TestHiResDlg.h"
#include "app/UiServices.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "engine/host/PluginWorker.h"
#include "platform/profile/Profile.h"
#include "platform/ui/NotifyBridge.h"
#include "results/SlotDialogs.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/audio/PulseMachineWindow.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/ResumeGuard.h"

namespace apptest {
namespace {

using namespace mainwin;
using Clock = std::chrono::steady_clock;

constexpr const char* kExclusive = "[ALSA exclusive] pulse:loop48";
constexpr const char* kAlsaPulse = "[ALSA] pulse";
constexpr const char* kLoopback = "[ALSA] Virtual loop-back";
constexpr const char* kPulseSink = "[PulseAudio] Null Output";

std::string NotAnsweringText(const char* device) { return FormatText(559, "%s", device); }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The longest wait between ticks of a 20 ms timer from the first tick that comes while a plug-in
// call is waited for (what the window did before, such as building a test signal, is not
// counted); -1 while no such tick has come.
class PluginWaitGapMeter {
public:
    PluginWaitGapMeter()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            if (started_)
                longest_ = std::max(longest_, now - last_);
            started_ = started_ || PluginWaitInProgress();
            last_ = now;
        });
        timer_.start(20);
    }
    long long LongestGapMs() const
    {
        if (!started_)
            return -1;
        const auto longest = std::max(longest_, Clock::now() - last_);
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
    }

private:
    bool started_ = false;
    Clock::time_point last_ = Clock::now();
    Clock::duration longest_{};
    QTimer timer_;
};

class ServerNotAnsweringTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        setenv("QUON6_EXCLUSIVE_PCMS", "pulse:loop48", 1);
        ASSERT_TRUE(server.Start());
        InstallUiServices();
        bridge = std::make_unique<NotifyBridge>();
    }
    // The program started: the window created and shown, the THD test alone ticked.
    void OpenWindow(bool pulseFirst = false)
    {
        window = std::make_unique<PulseMachineWindow>(pulseFirst);
        window->languageFolder = SourceLanguageFolder();
        window->Create(nullptr);
        window->CheckDlgButton(kAdjustLevels, false);
        TickOnly(kTestTHD);
        window->show();
    }
    void TearDown() override
    {
        server.Continue();
        EndWindowAndUiServices(window, bridge);
        unsetenv("QUON6_EXCLUSIVE_PCMS");
        MainWindowTest::TearDown();
    }

    std::size_t BoxesWithText(const std::string& text) const
    {
        std::size_t n = 0;
        for (const ui::MessageBoxCall& c : boxes->Calls())
            n += c.text == text;
        return n;
    }
    // The modes probe without 192 kHz; the table's 20 texts.
    // With `longestGap`: the longest wait between ticks of a 20 ms timer from the question's OK to
    // the table.
    std::vector<std::string> Probe(long long* longestGap)
    {
        std::optional<EventGapMeter> gaps;
        WindowAnswerer<CTestHiResDlg> question([&gaps](CTestHiResDlg& d) {
            d.CheckDlgButton(CTestHiResDlg::kHiResCheck, false);
            gaps.emplace();
            d.Item<QPushButton>(ui::IDOK)->click();
        });
        std::vector<std::string> cells;
        WindowAnswerer<CAvailModesDlg> table([&](CAvailModesDlg& d) {
            if (gaps)
                *longestGap = gaps->LongestGapMs();
            for (int f = 0; f < 5; ++f)
                for (int r = 0; r < 4; ++r)
                    cells.push_back(d.GetDlgItemText(CAvailModesDlg::kCellIds[f][r]));
            d.Item<QPushButton>(ui::IDOK)->click();
        });
        window->SendCommand(kModes, ui::Notify::Clicked);
        return cells;
    }

    testsupport::PrivatePulseServer server{{"sink_name=loop48 rate=48000"}};
    std::unique_ptr<NotifyBridge> bridge;
    WindowAnswerer<CSelectSlotDlg> slotQuestion{[](CSelectSlotDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); }};
};

// Playback on the exclusive device through the stopped server (its level adjustment first, whose
// short signal is built in a blink): the start, where the device is opened, waits with the window
// answering, and the user is told once that the device does not answer.
TEST_F(ServerNotAnsweringTest, ExclusivePlaybackThroughAStoppedServerIsToldOnceWithTheWindowAnswering)
{
    OpenWindow();
    ASSERT_TRUE(ChooseDevices(*window, kExclusive, nullptr, 16, 48000));
    window->CheckDlgButton(kAdjustLevels, true);
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [this] { server.Continue(); });
    const PluginWaitGapMeter gaps;
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    PumpUntil([this] { return window->IsWindowEnabled() && !boxes->Calls().empty(); }, 20000);
    std::printf("events waited at most %lld ms\n", gaps.LongestGapMs());
    EXPECT_FALSE(guard.Fired()) << "the run waited for the stopped server";
    EXPECT_GE(gaps.LongestGapMs(), 0) << "the start was not waited for with the window answering";
    EXPECT_LT(gaps.LongestGapMs(), 500) << "events waited while the server did not answer";
    EXPECT_TRUE(window->IsWindowEnabled());
    PumpUntil([] { return false; }, 300);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, NotAnsweringText(kExclusive));
}

// The modes probe of ALSA's pulse PCM with the server stopped: the window answers throughout, and
// the one message comes within the bound on a server's answer (plus the probe's own work).
TEST_F(ServerNotAnsweringTest, ModesProbeOfAStoppedServerTellsWithinTheBoundWithTheWindowAnswering)
{
    OpenWindow();
    ASSERT_TRUE(ChooseDevices(*window, kAlsaPulse, kAlsaPulse, 16, 48000));
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [this] { server.Continue(); });
    const auto start = Clock::now();
    long long longest = -1;
    const std::vector<std::string> cells = Probe(&longest);
    const double took = Seconds(Clock::now() - start);
    std::printf("probe ended after %.3f s; events waited at most %lld ms\n", took, longest);
    EXPECT_FALSE(guard.Fired()) << "the probe waited for the stopped server";
    EXPECT_GE(longest, 0) << "the table did not show";
    EXPECT_LT(longest, 500) << "events waited while the server did not answer";
    EXPECT_LT(took, Seconds(kPluginAnswerBound) + 2.0) << "the probe waited past the bound";
    ASSERT_EQ(cells.size(), 20u);
    for (const std::string& cell : cells)
        EXPECT_EQ(cell, "-");
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, NotAnsweringText(kAlsaPulse));
}

// An open of ALSA's pulse PCM left waiting on the stopped server holds that PCM only: the virtual
// loop-back, which needs no server, is chosen without a word and a run on it lands its result.
TEST_F(ServerNotAnsweringTest, VirtualLoopbackWorksWhileAnOpenOfTheStoppedServerWaits)
{
    OpenWindow();
    ASSERT_TRUE(ChooseDevices(*window, kAlsaPulse, kAlsaPulse, 16, 48000));
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(60), [this] { server.Continue(); });
    window->SendCommand(kRecordingRun, ui::Notify::Clicked);
    PumpUntil([this] { return window->IsWindowEnabled() && !boxes->Calls().empty(); }, 20000);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, NotAnsweringText(kAlsaPulse));

    {
        // The choice waits for nothing (the run's analysis, on this thread, is not timed).
        const EventGapMeter gaps;
        ASSERT_TRUE(ChooseDevices(*window, kLoopback, kLoopback, 16, 48000));
        PumpUntil([] { return false; }, 300);
        std::printf("events waited at most %lld ms\n", static_cast<long long>(gaps.LongestGapMs()));
        EXPECT_LT(gaps.LongestGapMs(), 500);
    }
    EXPECT_EQ(boxes->Calls().size(), 1u) << "the loop-back was told as not answering";
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled()) << "the run on the loop-back did not start";
    ASSERT_TRUE(PumpUntil([this] { return window->IsWindowEnabled(); }, 120000));
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_NE(window->runTests->results[kTestTHD], nullptr);
    EXPECT_FALSE(guard.Fired()) << "the loop-back waited for the stopped server";
}

// The program started on its stored PulseAudio sink while the server is stopped: the window shows
// within the bound on the plug-ins' lists with the system's default device standing in (told
// once, with the names the lists show); once the server goes on, its sinks appear and the stored
// one is chosen again without a restart or a word, and the profile keeps it throughout. The
// PulseAudio plug-in's list either comes back late (its connection waits on the stopped server;
// resumed after libpulse has given up, at 30 s, it is asked for again) or at once and empty (the
// server's queue of connections is full with the ALSA plug-ins' opens: asked again until it
// answers).
struct StoppedAtStartCase {
    const char* label;
    bool pulseFirst;
    std::chrono::seconds resumeAfter;
};

void PrintTo(const StoppedAtStartCase& c, std::ostream* os) { *os << c.label; }

class StartedOnAStoppedServerTest : public ServerNotAnsweringTest,
                                    public ::testing::WithParamInterface<StoppedAtStartCase> {};

TEST_P(StartedOnAStoppedServerTest, TheStoredSinkIsChosenOnceTheServerAnswers)
{
    WriteProfileInt("WFOut", "Dev", 3);
    WriteProfileString("WFOut", "DevName", "loop48");
    WriteProfileString("WFOut", kStoredDisplayNameKey, kPulseSink);
    server.Stop();
    testsupport::ResumeGuard guard(GetParam().resumeAfter + std::chrono::seconds(40), [this] { server.Continue(); });
    const auto start = Clock::now();
    OpenWindow(GetParam().pulseFirst);
    const double shown = Seconds(Clock::now() - start);
    std::printf("the window showed after %.3f s\n", shown);
    EXPECT_LT(shown, 2 * Seconds(kPluginAnswerBound) + 2.0);
    const auto playShown = [this] { return window->Item<QComboBox>(kPlayDevices)->currentText().toStdString(); };
    const std::string standIn = playShown();
    EXPECT_EQ(standIn.rfind("[ALSA]", 0), 0u) << standIn;
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, FormatText(502, "%s%s", kPulseSink, standIn.c_str()));

    PumpUntil([] { return false; }, static_cast<int>(std::chrono::milliseconds(GetParam().resumeAfter).count()));
    EXPECT_EQ(window->Item<QComboBox>(kPlayDevices)->findText(kPulseSink), -1) << "listed while the server was stopped";
    server.Continue();
    EXPECT_TRUE(PumpUntil([&] { return playShown() == kPulseSink; }, 10000)) << playShown();
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_FALSE(guard.Fired());
    CloseWithCloseBox();
    EXPECT_EQ(StoredString("WFOut", "DevName"), "loop48");
    EXPECT_EQ(StoredString("WFOut", kStoredDisplayNameKey), kPulseSink);
}

INSTANTIATE_TEST_SUITE_P(Resumed, StartedOnAStoppedServerTest,
                         ::testing::Values(StoppedAtStartCase{"ListRefusedResumedAfter4Seconds", false, std::chrono::seconds(4)},
                                           StoppedAtStartCase{"ListLateResumedAfter4Seconds", true, std::chrono::seconds(4)},
                                           StoppedAtStartCase{"ListGivenUpResumedAfter32Seconds", true,
                                                              std::chrono::seconds(32)}),
                         [](const ::testing::TestParamInfo<StoppedAtStartCase>& p) { return p.param.label; });

// How a run on a device whose server stopped answering in the middle ends: the stalled stream
// fails by itself (the stream's stall limit), or the user cancels in the progress window first.
enum class StallEnd { DeviceFails, Cancel };

struct StallCase {
    const char* device;
    StallEnd end;
    const char* name;
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StalledPlaybackTest : public ServerNotAnsweringTest, public ::testing::WithParamInterface<StallCase> {
protected:
    bool WaitUntilEnabled(int limitMs) { return PumpUntil([this] { return window->IsWindowEnabled(); }, limitMs); }
};

// The stall ends with the window answering throughout (from the server's stop to the message, or
// from the Cancel to the window enabled again), the user told once that the playback failed, or
// nothing after a Cancel; once the server goes on, the next run plays to its end untold.
TEST_P(StalledPlaybackTest, TheStallEndsWithTheWindowAnsweringAndTellsOnceUnlessCancelled)
{
    const StallCase& c = GetParam();
    OpenWindow();
    ASSERT_TRUE(ChooseDevices(*window, c.device, nullptr, 16, 48000));
    ASSERT_TRUE(StartRunFor(*window, kPlaybackRun, 1000));
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [this] { server.Continue(); });
    std::optional<EventGapMeter> gaps;
    auto start = Clock::now();
    if (c.end == StallEnd::Cancel) {
        // Well within the stall limit, after which the stalled stream would fail by itself.
        PumpUntil([] { return false; }, 1000);
        start = Clock::now();
        gaps.emplace();
        ASSERT_TRUE(ClickProgressCancel());
        ASSERT_TRUE(WaitUntilEnabled(3000)) << "Cancel waits for the stopped server";
    } else {
        gaps.emplace();
        ASSERT_TRUE(PumpUntil([this] { return window->IsWindowEnabled() && !boxes->Calls().empty(); }, 30000))
            << "the run waits for the stopped server";
    }
    const long long longest = gaps->LongestGapMs();
    std::printf("the run ended after %.3f s; events waited at most %lld ms\n", Seconds(Clock::now() - start),
                longest);
    EXPECT_LT(longest, 500) << "events waited while the stall ended";
    EXPECT_FALSE(guard.Fired()) << "the run ended only when the server went on";
    PumpUntil([] { return false; }, 300);
    if (c.end == StallEnd::Cancel) {
        EXPECT_TRUE(boxes->Calls().empty()) << "a cancelled run is not told as failed";
    } else {
        ASSERT_EQ(boxes->Calls().size(), 1u);
        EXPECT_EQ(boxes->Calls()[0].text, PlaybackFailureText());
    }
    EXPECT_EQ(window->resultsWindow, nullptr);

    server.Continue();
    guard.Cancel();
    const std::size_t told = boxes->Calls().size();
    PumpUntil([] { return false; }, 6000);  // past the stall limit: nothing of the run is left
    EXPECT_EQ(boxes->Calls().size(), told) << "told once, also after the server went on";
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled()) << "the next run has started";
    ASSERT_TRUE(WaitUntilEnabled(60000));
    EXPECT_EQ(boxes->Calls().size(), told) << "the next run plays to its end";
}

INSTANTIATE_TEST_SUITE_P(
    Players, StalledPlaybackTest,
    ::testing::Values(StallCase{kExclusive, StallEnd::DeviceFails, "AlsaExclusiveFails"},
                      StallCase{kExclusive, StallEnd::Cancel, "AlsaExclusiveCancelled"},
                      StallCase{kPulseSink, StallEnd::DeviceFails, "PulseAudioFails"},
                      StallCase{kPulseSink, StallEnd::Cancel, "PulseAudioCancelled"}),
    [](const ::testing::TestParamInfo<StallCase>& p) { return std::string(p.param.name); });

// The program started while the server does not answer (and, for comparison, while it does): the
// window is created and shown with its events handled throughout, also while the plug-ins list
// their devices and the window reads the chosen device.
class StartUpTest : public ServerNotAnsweringTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StartUpTest, TheWindowAnswersWhileItIsCreated)
{
    const bool stopped = GetParam();
    if (stopped)
        server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(60), [this] { server.Continue(); });
    const auto start = Clock::now();
    {
        const EventGapMeter gaps;  // its timer runs while Create runs
        OpenWindow();
        const long long longest = gaps.LongestGapMs();
        std::printf("the window showed after %.3f s; events waited at most %lld ms\n", Seconds(Clock::now() - start),
                    longest);
        EXPECT_LT(longest, 500) << "events waited while the window was created";
    }
    EXPECT_FALSE(guard.Fired()) << "the start waited for the stopped server";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->IsWindowEnabled());
}

INSTANTIATE_TEST_SUITE_P(Servers, StartUpTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& p) {
    return std::string(p.param ? "Stopped" : "Running");
});

}  // namespace
}  // namespace apptest
