// How runs and level adjustments end in the main window when a device fails or the user
// cancels: the window is usable again, the user is told once, and a cancelled or failed
// adjustment starts no tests, then or later. The devices are the in-process fake plug-in of the
// driver's tests, its completion messages going through the window's notify handle.
#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "app/StatCalDlg.h"
#include "app/UiServices.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "engine/run/RunTests.h"
#include "platform/notify/NotifyHub.h"
#include "platform/ui/NotifyBridge.h"
#include "platform/ui/TransformDialog.h"
#include "results/ResultsDlg.h"
#include "results/SlotDialogs.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/engine/run/FakePlugin.h"
#include "tests/support/MessageLines.h"

namespace apptest {
namespace {

using namespace mainwin;
using runtest::Delivery;
using runtest::Fake;

class FakeDeviceMainWindow : public TestMainWindow {
public:
    FakeDeviceMainWindow() : TestMainWindow({}, {}, false) {}

protected:
    void BindPlugins() override
    {
        runtest::InstallFakePlugin(soundManager, NotifyWindow());
        for (DeviceInfo* d : {&soundManager.playDevices[0], &soundManager.recordDevices[0]}) {
            d->sampleFormats[0] = 16;
            d->sampleRates[0] = 44100;
        }
        // The input is told apart from the output by its name.
        std::strcpy(soundManager.recordDevices[0].displayName, "Fake: input");
    }
};

class RunEndTest : public MainWindowTest, public ::testing::WithParamInterface<Delivery> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        InstallUiServices();
        bridge = std::make_unique<NotifyBridge>();
        auto* w = new FakeDeviceMainWindow();
        window.reset(w);
        window->languageFolder = SourceLanguageFolder();
        window->Create(nullptr);
        Fake().delivery = GetParam();
        Fake().cable.left.delaySamples = Fake().cable.right.delaySamples = 1000;
        for (int id = kTestFR; id <= kTestMLS; ++id)
            Cell(id + 3).checked = id == kTestTHD;
        window->CheckDlgButton(kAdjustLevels, false);
        window->show();
    }
    void TearDown() override
    {
        EndWindowAndUiServices(window, bridge);
        MainWindowTest::TearDown();
    }

    // The device ends a stream by itself; the messages are handled as the event loop would.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void EndPlayback()
    {
        Fake().EndPlayback();
        Settle();
    }
    long Count(const char* call) const { return std::count(Fake().calls.begin(), Fake().calls.end(), call); }
    std::size_t BoxesWithText(const std::string& text) const
    {
        std::size_t n = 0;
        for (const ui::MessageBoxCall& c : boxes->Calls())
            n += c.text == text;
        return n;
    }
    // Presses a button of the meter window once it shows: 1 "Start test", 2 Cancel.
    void PressOnMeterWindow(int button)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CStatCalDlg*>(w); d && d->isVisible())
                d->Item<QPushButton>(button)->click();
        Settle();
    }

    // Runs the event loop until the main window is enabled and done() holds; false when that
    // does not happen within a generous number of rounds.
    bool SettleUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000 && !(window->IsWindowEnabled() && done()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return window->IsWindowEnabled() && done();
    }
    // A button as the user presses it: a mouse click, which a disabled window drops.
    static void Click(QWidget* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The Cancel button of the open progress window, or null.
    static QPushButton* ProgressCancel()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CTransformDialog*>(w); d && d->isVisible())
                return d->Item<QPushButton>(CTransformDialog::kCancelId);
        return nullptr;
    }
    int FilledSlots() const
    {
        int n = 0;
        for (int slot = 0; window->resultsWindow && slot < kSlotCount; ++slot)
            n += window->resultsWindow->Slot(slot).HasResults() ? 1 : 0;
        return n;
    }
    bool NoDriverResults() const
    {
        for (const auto& r : window->runTests->results)
            if (r)
                return false;
        return true;
    }
    std::unique_ptr<NotifyBridge> bridge;
};

// Answers each slot question with OK (the first empty slot) as it shows.
class SlotAnswerer : public WindowAnswerer<CSelectSlotDlg> {
public:
    SlotAnswerer() : WindowAnswerer([](CSelectSlotDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); }) {}
};

TEST_P(RunEndTest, PlaybackFailureOfALoopbackRunLeavesTheWindowUsableAndIsTold)
{
    Fake().failPlayFinished = true;
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    EndPlayback();
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_TRUE(Fake().Idle());
    EXPECT_EQ(BoxesWithText(std::string(Text(363)) + Text(360) + Text(460)), 1u);
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(window->resultsWindow, nullptr);
}

// The user is told which streams the failure stopped: those of the run mode.
TEST_P(RunEndTest, DeviceFailureTellsWhatTheRunModeStopped)
{
    const struct {
        int button;
        bool playbackFails;  // else the recording's end fails
        int entry;
    } runs[] = {{kLoopbackRun, true, 460}, {kPlaybackRun, true, 570}, {kRecordingRun, false, 571}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.entry);
        const std::size_t before = boxes->Calls().size();
        Fake().failPlayFinished = run.playbackFails;
        Fake().failFinishRec = !run.playbackFails;
        window->SendCommand(run.button, ui::Notify::Clicked);
        ASSERT_FALSE(window->IsWindowEnabled());
        if (run.playbackFails)
            Fake().EndPlayback();
        else
            Fake().FillRecordBuffer();
        ASSERT_TRUE(SettleUntil([this] { return window->IsWindowEnabled(); }));
        EXPECT_EQ(BoxesWithText(std::string(Text(363)) + Text(360) + Text(run.entry)), 1u);
        EXPECT_EQ(boxes->Calls().size(), before + 1);
        EXPECT_EQ(window->resultsWindow, nullptr);
        Fake().failPlayFinished = Fake().failFinishRec = false;
    }
}

// The record device gives its buffer back failed while the playback still runs: the run ends as
// a device failure, once, with both devices closed and nothing analysed.
TEST_P(RunEndTest, RecordingFailureOfALoopbackRunIsToldAsADeviceFailure)
{
    Fake().failFinishRec = true;
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    Fake().FillRecordBuffer();
    ASSERT_TRUE(SettleUntil([this] { return window->IsWindowEnabled(); }));
    EXPECT_FALSE(Fake().playing) << "the playback was stopped";
    Fake().failFinishRec = false;
    Settle();
    EXPECT_TRUE(Fake().Idle());
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, std::string(Text(363)) + Text(360) + Text(460));
    EXPECT_EQ(window->resultsWindow, nullptr);
    EXPECT_TRUE(NoDriverResults());
}

TEST_P(RunEndTest, PlaybackFailureOfALevelAdjustmentLeavesTheWindowUsableAndRunsNoTests)
{
    window->CheckDlgButton(kAdjustLevels, true);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    EndPlayback();  // the first round, measured
    ASSERT_FALSE(window->IsWindowEnabled());
    Fake().failPlayFinished = true;
    EndPlayback();
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_TRUE(Fake().Idle());
    EXPECT_FALSE(window->calibrateFirst);
    EXPECT_EQ(Count("StartPlay"), 2) << "no test run follows";
    EXPECT_EQ(BoxesWithText(std::string(Text(363)) + Text(360) + Text(460)), 1u);
}

TEST_P(RunEndTest, CancelledAdjustmentLeavesNoTestsForALaterPlaybackRun)
{
    window->CheckDlgButton(kAdjustLevels, true);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    EndPlayback();
    PressOnMeterWindow(2);
    EndPlayback();
    ASSERT_TRUE(window->IsWindowEnabled());
    EXPECT_FALSE(window->calibrateFirst);
    const long played = Count("StartPlay");

    window->CheckDlgButton(kAdjustLevels, false);
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    EndPlayback();
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_EQ(Count("StartPlay"), played + 1) << "the test signal plays once";
    EXPECT_TRUE(boxes->Calls().empty());
}

TEST_P(RunEndTest, FailedPlaybackAdjustmentAsksNothingAndRunsNoTests)
{
    window->CheckDlgButton(kAdjustLevels, true);
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    Fake().failStartPlay = true;  // the next round cannot start
    EndPlayback();
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_TRUE(Fake().Idle());
    EXPECT_FALSE(window->calibrateFirst);
    EXPECT_EQ(BoxesWithText("Press OK for starting the playback of test signal."), 0u);
    EXPECT_EQ(BoxesWithText(std::string(Text(363)) + Text(360) + Text(570)), 1u);
}

// A Cancel whose stop the device refuses (a server that does not answer) shows no box: the
// recording's own end then ends the run, untold and without results.
TEST_P(RunEndTest, CancelWhoseStopFailsIsNotTold)
{
    window->SendCommand(kRecordingRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    Fake().failFinishRec = true;
    Click(ProgressCancel());
    Settle();
    EXPECT_TRUE(boxes->Calls().empty());
    Fake().FillRecordBuffer();
    ASSERT_TRUE(SettleUntil([this] { return window->IsWindowEnabled(); }));
    EXPECT_TRUE(boxes->Calls().empty());
    EXPECT_EQ(window->resultsWindow, nullptr);
    Fake().failFinishRec = false;
}

// Cancel in the progress window of a run with one stream: the stream stops without the device
// ending it, nothing is analysed, the window is usable and a next run of the mode completes.
TEST_P(RunEndTest, CancelStopsAPlaybackOrRecordingOnlyRunAtOnce)
{
    const struct {
        int button;
        const char* name;
    } runs[] = {{kPlaybackRun, "playback only"}, {kRecordingRun, "recording only"}};
    SlotAnswerer questions;
    int filledSlots = 0;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        window->SendCommand(run.button, ui::Notify::Clicked);
        ASSERT_FALSE(window->IsWindowEnabled());
        ASSERT_TRUE(Fake().playing || Fake().recording);
        Click(ProgressCancel());
        Settle();
        EXPECT_TRUE(Fake().Idle()) << "the stream stopped without reaching its end";
        EXPECT_TRUE(window->IsWindowEnabled());
        EXPECT_TRUE(window->cancelled);
        EXPECT_FALSE(window->runTests->Running());
        EXPECT_EQ(ProgressCancel(), nullptr) << "the progress window is closed";
        EXPECT_TRUE(NoDriverResults()) << "nothing is analysed";
        EXPECT_EQ(questions.answered, filledSlots) << "no result is handed over";
        EXPECT_TRUE(boxes->Calls().empty());

        // The next run of the mode ends as the device ends it; another device plays the test
        // signal into the input of a recording-only run (at the format the run applied).
        runtest::PlayTestSignalIntoTheInput(window->soundManager, kTestTHD);
        window->SendCommand(run.button, ui::Notify::Clicked);
        ASSERT_FALSE(window->IsWindowEnabled());
        Fake().EndPlayback();
        Fake().FillRecordBuffer();
        ASSERT_TRUE(SettleUntil([] { return Fake().Idle(); }));
        EXPECT_FALSE(window->cancelled);
        EXPECT_TRUE(boxes->Calls().empty());
        if (run.button == kRecordingRun) {
            ASSERT_TRUE(SettleUntil([&] { return questions.answered == filledSlots + 1; }));
            ASSERT_NE(window->resultsWindow, nullptr);
            EXPECT_NE(window->resultsWindow->Slot(filledSlots).Result(kTestTHD - 1), nullptr);
            EXPECT_EQ(window->resultsWindow->Slot(filledSlots).name, "Fake: input") << "the recording device was measured";
            ++filledSlots;
        }
    }
    EXPECT_EQ(filledSlots, 1);
}

// A recording that stalls after the sync tone (digital zero from there on, as of a sound server
// that froze), 0.25 s into the noise test: neither test gives a figure (the noise test was
// recorded after the stall too), and the user is told once which tests and where the recording
// stopped; no result is handed over, the window is usable, and the next run lands both figures
// without a further message.
TEST_P(RunEndTest, RecordingThatStallsAfterTheSyncGivesNoFigureFromSilence)
{
    Cell(kTestNoise + 3).checked = true;
    Fake().silentFrom = 44100;  // 0.25 s into the test block (delay 1000 samples)
    SlotAnswerer questions;
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    EndPlayback();
    ASSERT_TRUE(SettleUntil([&] { return boxes->Calls().size() == 1u && window->IsWindowEnabled(); }));
    EXPECT_EQ(boxes->Calls()[0].caption, Text(540));
    const std::string& text = boxes->Calls()[0].text;
    const std::optional<double> stop = testsupport::StoppedSeconds(text, Text(165));
    ASSERT_TRUE(stop.has_value()) << text;
    EXPECT_EQ(text, std::string(Text(541)) + "\n\n" + Text(165) + "\n" + Text(167) + "\n" +
                        FormatText(544, "%f%s", *stop, Text(165)));
    EXPECT_EQ(boxes->Calls()[0].owner, window.get());
    EXPECT_TRUE(Fake().Idle());
    EXPECT_FALSE(window->runTests->Running());
    EXPECT_EQ(questions.answered, 0) << "no result is handed over";
    EXPECT_EQ(window->runTests->results[kTestNoise], nullptr);
    EXPECT_EQ(window->runTests->results[kTestTHD], nullptr);

    Fake().silentFrom = -1;
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    EndPlayback();
    ASSERT_TRUE(SettleUntil([&] { return questions.answered == 1; }));
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_NE(window->runTests->results[kTestTHD], nullptr);
    EXPECT_NE(window->runTests->results[kTestNoise], nullptr);
}

enum class AnswerOrder { NewestFirst, OldestFirst };

// While the slot question of a finished loop-back run waits, the user presses the loop-back
// button again. Every question that shows is answered, in either order; then a next run.
TEST_P(RunEndTest, NoRunStartsWhileTheSlotQuestionOfTheLastRunWaits)
{
    for (const AnswerOrder order : {AnswerOrder::NewestFirst, AnswerOrder::OldestFirst}) {
        SCOPED_TRACE(order == AnswerOrder::NewestFirst ? "newest first" : "oldest first");
        std::vector<QPointer<CSelectSlotDlg>> questions;
        bool secondRunStarted = false;
        WindowAnswerer<CSelectSlotDlg> watcher([&](CSelectSlotDlg& d) {
            questions.emplace_back(&d);
            if (questions.size() != 1)
                return;
            QTest::mouseClick(window->GetDlgItem(kLoopbackRun), Qt::LeftButton);
            secondRunStarted = window->runTests->Running();
            if (secondRunStarted)  // its question then opens nested inside this one's
                QTimer::singleShot(0, [] { Fake().EndPlayback(); });
        });
        std::size_t answered = 0;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            const std::size_t expected = secondRunStarted ? 2 : 1;
            if (questions.size() != expected || answered == expected)
                return;
            const std::size_t i = order == AnswerOrder::OldestFirst ? answered : expected - 1 - answered;
            if (CSelectSlotDlg* d = questions[i])
                d->SendCommand(ui::IDOK, ui::Notify::Clicked);
            ++answered;
        });
        answerer.start(30);

        const long played = Count("StartPlay");
        window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
        ASSERT_FALSE(window->IsWindowEnabled());
        Fake().EndPlayback();
        ASSERT_TRUE(SettleUntil([&] { return answered > 0 && answered == questions.size(); }));
        EXPECT_FALSE(secondRunStarted) << "a run started while the question waited";
        EXPECT_EQ(questions.size(), 1u);
        EXPECT_EQ(Count("StartPlay"), played + 1);
        ASSERT_NE(window->resultsWindow, nullptr);
        const int slot = FilledSlots() - 1;
        ASSERT_GE(slot, 0);
        EXPECT_NE(window->resultsWindow->Slot(slot).Result(kTestTHD - 1), nullptr) << "the run's results landed";
        EXPECT_TRUE(window->IsWindowEnabled());
        EXPECT_TRUE(boxes->Calls().empty());
    }

    // Once the questions are answered the button starts a run again, and its results land too.
    SlotAnswerer nextQuestion;
    const int filled = FilledSlots();
    Click(window->GetDlgItem(kLoopbackRun));
    ASSERT_FALSE(window->IsWindowEnabled());
    Fake().EndPlayback();
    ASSERT_TRUE(SettleUntil([&] { return nextQuestion.answered == 1; }));
    EXPECT_EQ(FilledSlots(), filled + 1);
    EXPECT_NE(window->resultsWindow->Slot(filled).Result(kTestTHD - 1), nullptr);
}

// The second run's results go to the slot the first filled: while the paste question waits, the
// user presses the loop-back button again.
TEST_P(RunEndTest, NoRunStartsWhileThePasteQuestionWaits)
{
    {
        SlotAnswerer firstQuestion;
        window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
        Fake().EndPlayback();
        ASSERT_TRUE(SettleUntil([&] { return firstQuestion.answered == 1; }));
    }
    ASSERT_EQ(FilledSlots(), 1);

    WindowAnswerer<CSelectSlotDlg> slotZero([](CSelectSlotDlg& d) {
        d.findChild<QListWidget*>()->setCurrentRow(0);
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    bool runStarted = false;
    WindowAnswerer<CBlendDlg> paste([&](CBlendDlg& d) {
        QTest::mouseClick(window->GetDlgItem(kLoopbackRun), Qt::LeftButton);
        runStarted = window->runTests->Running();
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    const long played = Count("StartPlay");
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    Fake().EndPlayback();
    ASSERT_TRUE(SettleUntil([&] { return paste.answered == 1; }));
    EXPECT_FALSE(runStarted) << "a run started while the question waited";
    EXPECT_EQ(Count("StartPlay"), played + 1);
    EXPECT_EQ(slotZero.answered, 1);
    EXPECT_EQ(FilledSlots(), 1);
    EXPECT_NE(window->resultsWindow->Slot(0).Result(kTestTHD - 1), nullptr);
    EXPECT_TRUE(boxes->Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Deliveries, RunEndTest, ::testing::Values(Delivery::Nested, Delivery::Queued),
                         [](const ::testing::TestParamInfo<Delivery>& p) {
                             return p.param == Delivery::Nested ? std::string("Nested") : std::string("Queued");
                         });

}  // namespace
}  // namespace apptest
