// The main window's run commands end to end: the buttons start the driver, the wave-device
// plug-in's "Virtual loop-back" plays and records in real time, its completion messages come
// back through the notify handle and the event loop, and the results land in the results window.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>

#include "app/StatCalDlg.h"
#include "app/UiServices.h"
#include "core/FileChooser.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "platform/profile/Profile.h"
#include "platform/ui/NotifyBridge.h"
#include "platform/ui/TransformDialog.h"
#include "results/ResultsDlg.h"
#include "results/SlotDialogs.h"
#include "results/SpectrumWindow.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

// Rows of the results window count from zero while test ids index the driver's results array
// directly, so a test's row is its id minus one, here and for kTestMLS below.
constexpr int kThdRow = kTestTHD - 1;

// THD+N (percent) of a -3 dBFS tone carrying white noise of power `noise` per sample, over
// 20 Hz .. 20 kHz without the fundamental's +-7 bins of a 65536-point transform.
double NoiseFloorPercent(double noise, double rate)
{
    // Amplitude of the tone with full scale at 1: 10^(-0.15) is about 0.708, so its power, tone *
    // tone / 2, is about 0.2506.
    const double tone = std::pow(10.0, -3.0 / 20.0);
    // Seven bins on both sides of the fundamental are left out, 14 in all. At 44100 Hz a bin is
    // about 0.673 Hz wide, so 9.4 Hz go and about 19970.6 Hz remain.
    const double band = (20000.0 - 20.0) - 14.0 * rate / 65536.0;
    const double total = tone * tone / 2 + noise;
    // White noise spreads evenly up to rate / 2, so the band holds band / (rate / 2) of its power,
    // about 0.906 at 44100 Hz. The root turns the power ratio into an amplitude ratio before it
    // becomes a percentage.
    return 100.0 * std::sqrt(noise * band / (rate / 2) / total);
}

// The floor of a 16-bit stream: the test signal's triangular dither (1/6 LSB^2) and the
// rounding to the format (1/12 LSB^2).
double SixteenBitFloorPercent()
{
    // With full scale at 1, one step of a signed 16-bit sample is 2^-15, about 3.05e-5.
    const double lsb = std::ldexp(1.0, -15);
    // 1/6 + 1/12 makes 1/4 LSB^2 of noise, about 2.33e-10, which gives a floor of about 0.0029
    // percent. The rate is fixed here, so the figure holds for 44100 Hz streams alone.
    return NoiseFloorPercent(lsb * lsb / 4, 44100.0);
}

// Answers the slot question with OK (the first empty slot).
class SlotAnswerer : public WindowAnswerer<CSelectSlotDlg> {
public:
    SlotAnswerer() : WindowAnswerer([](CSelectSlotDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); }) {}
};

// Presses a button of the level window (1 "Start test", 2 Cancel) when it shows.
class LevelWindowAnswerer : public WindowAnswerer<CStatCalDlg> {
public:
    // The button id is captured by value because the handler runs when the window shows, long
    // after this constructor's parameter is gone.
    explicit LevelWindowAnswerer(int button)
        : WindowAnswerer([button](CStatCalDlg& d) { d.Item<QPushButton>(button)->click(); })
    {
    }
};

// Fixture of the tests below. SetUp prepares the services but opens no window, so a test can still
// write profile settings before it calls OpenOnLoopback or Open.
class RunControlTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The current folder belongs to the whole process, so it is remembered here and put back
        // in TearDown; otherwise later tests would run inside this test's temporary folder.
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(work.path());  // "Receive.wav" goes here
        InstallUiServices();
        // The chooser works on these two members: a test fills answers and reads requests long
        // after this call, so both must outlive the window's use of them.
        InstallScriptedFileChooser(answers, requests);
        // Created before a test opens its window, because the completion messages of a run travel
        // through the notify handle into the event loop.
        bridge = std::make_unique<NotifyBridge>();
    }

    void TearDown() override
    {
        // The window and the bridge end first, while the temporary folder is still current and the
        // base fixture is still up.
        EndWindowAndUiServices(window, bridge);
        // Leaves the temporary folder before work is destroyed, which happens after TearDown,
        // together with the fixture object.
        std::filesystem::current_path(previousFolder_);
        MainWindowTest::TearDown();
    }

    // Opens the main window on the virtual loop-back at 44100 Hz, 16 bit, with only the THD test
    // ticked and no level adjustment.
    void OpenOnLoopback(std::int32_t rate = 44100, std::int32_t code = 16)
    {
        // The language is taken from the profile while the window is set up, so a test that wants
        // Russian writes the profile string before calling this function.
        window = std::make_unique<WaveDeviceMainWindow>();
        window->languageFolder = SourceLanguageFolder();
        window->Create(nullptr);
        ASSERT_TRUE(ChooseDevices(*window, "Virtual loop-back", "Virtual loop-back", code, rate));
        window->CheckDlgButton(kAdjustLevels, false);
        // Leaves one test ticked, which keeps the real-time run short and lets the tests expect
        // every other result row to be empty.
        TickOnly(kTestTHD);
        window->show();
    }

    // Runs the event loop until the main window is enabled again; false after a minute.
    bool WaitUntilEnabled()
    {
        QElapsedTimer clock;
        clock.start();
        // The completion messages are handled in processEvents, so a plain sleep here would never
        // see the run end. Each round may take up to 20 ms, and the clock bounds the wait if a run
        // hangs.
        while (!window->IsWindowEnabled() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The state is read once more instead of the clock, so a run that ends in the very last
        // round still counts as finished.
        return window->IsWindowEnabled();
    }

    // Generates the test signal of the ticked tests into work/name and analyses it again.
    void GenerateAndAnalyse(const char* name)
    {
        const std::string path = (work.path() / name).string();
        // Used up in order: the calibration signal's dialog is cancelled with 2, the test signal
        // is saved to path, and the analysis then opens that same path.
        answers = {FileChooserAnswer{2, {}, 1}, FileChooserAnswer{1, {path}, 1}, FileChooserAnswer{1, {path}, 1}};
        window->SendCommand(kGenerateWav, ui::Notify::Clicked);
        window->SendCommand(kAnalyzeWav, ui::Notify::Clicked);
    }

    // Gives null when no results window exists, when the row is empty, or when it holds another
    // type, so callers assert on the pointer before they use it. It looks at the first slot alone.
    const TestDataTHD* WindowThd() const
    {
        if (!window->resultsWindow)
            return nullptr;
        return dynamic_cast<const TestDataTHD*>(window->resultsWindow->Slot(0).Result(kThdRow));
    }

    // Applies to 16-bit runs at 44100 Hz, the defaults of OpenOnLoopback; another format would
    // need its own floor.
    static void ExpectDigitalFloor(const TestDataTHD& thd)
    {
        const double floor = SixteenBitFloorPercent();
        for (int ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE(ch);
            // The 15 percent margin around 0.0029 percent accepts roughly 0.0025 to 0.0033. A
            // lower bound matters too: a figure well under the floor would mean that noise was
            // left out of the measurement.
            EXPECT_NEAR(thd.thdNoisePercent[static_cast<std::size_t>(ch)], floor, 0.15 * floor);
            // THD counts the harmonics without the noise, so on a path whose only flaw is noise it
            // must stay below THD+N.
            EXPECT_LT(thd.thdPercent[static_cast<std::size_t>(ch)], thd.thdNoisePercent[static_cast<std::size_t>(ch)]);
        }
    }

    // Holds the files of one test and is also the current folder, so a file written under a bare
    // name lands here too.
    testsupport::TempDir work;
    std::unique_ptr<NotifyBridge> bridge;
    // Scripted replies for the file choosers, in the order they open. With none left, a chooser
    // behaves as cancelled, which several tests use by leaving this empty.
    std::deque<FileChooserAnswer> answers;
    // One entry for each chooser opened, cancelled ones included. It grows over the whole test, so
    // indexes count from the test's start unless it is cleared.
    std::vector<FileChooserRequest> requests;

private:
    std::filesystem::path previousFolder_;
};

// Returns nothing because ASSERT_TRUE leaves the function with a plain return, which a function
// with a result could not compile.
void SaveSideBySide(QWidget& left, QWidget& right, const char* name)
{
    const QPixmap a = left.grab();
    const QPixmap b = right.grab();
    // As wide as both pictures together and as high as the taller one; the gray fill shows below
    // the shorter one.
    QPixmap both(a.width() + b.width(), std::max(a.height(), b.height()));
    both.fill(Qt::darkGray);
    {
        // The inner block ends the painter before the pixmap is saved, since a pixmap should not
        // be used elsewhere while a painter is still active on it.
        QPainter painter(&both);
        painter.drawPixmap(0, 0, a);
        painter.drawPixmap(a.width(), 0, b);
    }
    const std::filesystem::path folder = testsupport::BinDir() / ".." / "screenshots";
    // Does nothing when the folder is already there, so repeated runs just replace the picture.
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(both.save(QString::fromStdString((folder / name).string())));
}

TEST_F(RunControlTest, LoopbackRunShowsTheThdAtTheDigitalFloor)
{
    OpenOnLoopback();
    // Must exist before the run ends: the finished run asks for a slot, and without an answer the
    // main window would stay disabled until the wait gives up.
    SlotAnswerer answerer;
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    EXPECT_FALSE(window->IsWindowEnabled()) << "disabled while the streams run";
    ASSERT_TRUE(WaitUntilEnabled());

    EXPECT_TRUE(boxes->Calls().empty());
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_TRUE(std::filesystem::exists(work.path() / "Receive.wav"));
    const TestDataTHD* thd = WindowThd();
    ASSERT_NE(thd, nullptr);
    ExpectDigitalFloor(*thd);
    EXPECT_EQ(window->resultsWindow->askOnClose, 1);
    EXPECT_NE(window->resultsWindow->Slot(0).name.find("Virtual loop-back"), std::string::npos);
    // The window holds a copy; the driver keeps its own.
    EXPECT_NE(static_cast<const TestData*>(thd), window->runTests->results[kTestTHD].get());
    // Only THD was ticked, so a result in another row would mean that it was filed under the wrong
    // id.
    for (int row = 0; row < kResultCount; ++row) {
        if (row != kThdRow) {
            EXPECT_EQ(window->resultsWindow->Slot(0).Result(row), nullptr) << row;
        }
    }

    // Lets the freshly opened results window handle its pending events before it is grabbed.
    QCoreApplication::processEvents();
    SaveSideBySide(*window, *window->resultsWindow, "main-window-with-results.png");
}

TEST_F(RunControlTest, GeneratedWavAnalysesToTheDigitalFloor)
{
    OpenOnLoopback();
    const std::string signal = (work.path() / "signal.wav").string();
    // Skipping the calibration signal must not stop the test signal from being saved, so the first
    // dialog is cancelled and the second accepted.
    answers = {FileChooserAnswer{2, {}, 1}, FileChooserAnswer{1, {signal}, 1}};
    window->SendCommand(kGenerateWav, ui::Notify::Clicked);
    // Generating ends before SendCommand returns, so unlike the streaming runs it needs no
    // WaitUntilEnabled.
    ASSERT_TRUE(window->IsWindowEnabled());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].fileName, "Calibration signal");
    EXPECT_EQ(requests[0].title, "Save the Levels Calibration signal as (can be skipped)");
    EXPECT_EQ(requests[1].fileName, "Test signal (44 kHz 16-bit)");
    EXPECT_EQ(requests[1].title, "Save the test signal as");
    EXPECT_FALSE(requests[1].openDialog);
    ASSERT_TRUE(std::filesystem::exists(signal));
    // The folder of the accepted file is remembered, not the full path of the file.
    EXPECT_EQ(window->lastFolder, work.path().string());
    EXPECT_EQ(window->runMode, kRunLoopback) << "the run mode is restored";

    SlotAnswerer answerer;
    answers = {FileChooserAnswer{1, {signal}, 1}};
    window->SendCommand(kAnalyzeWav, ui::Notify::Clicked);
    EXPECT_TRUE(window->IsWindowEnabled());
    // Two requests came from generating, so the analysis adds the third, at index 2.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[2].openDialog);
    EXPECT_EQ(requests[2].fileName, "");
    EXPECT_TRUE(boxes->Calls().empty());
    EXPECT_EQ(answerer.answered, 1);
    const TestDataTHD* thd = WindowThd();
    ASSERT_NE(thd, nullptr);
    ExpectDigitalFloor(*thd);
    EXPECT_EQ(window->resultsWindow->Slot(0).name, "signal.wav") << "the file, not a device, was measured";
}

TEST_F(RunControlTest, TheWavChoosersSpeakRussianInRussian)
{
    // Written before the window opens, as the window picks its language while it is set up.
    WriteProfileString("TestOptions", "Language", "Russian");
    OpenOnLoopback();
    answers = {FileChooserAnswer{2, {}, 1}, FileChooserAnswer{2, {}, 1}};
    window->SendCommand(kGenerateWav, ui::Notify::Clicked);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].fileName, "Сигнал калибровки");
    EXPECT_EQ(requests[0].title, "Сохранить сигнал калибровки уровней как (можно пропустить)");
    EXPECT_EQ(requests[1].title, "Сохранить тестовый сигнал как");
}

TEST_F(RunControlTest, CancelledDialogsGenerateNothing)
{
    OpenOnLoopback();
    // No answers are scripted, so both save dialogs are cancelled, and so is the open dialog of
    // the analysis further down.
    window->SendCommand(kGenerateWav, ui::Notify::Clicked);
    EXPECT_EQ(requests.size(), 2u) << "the second dialog follows a cancelled first one";
    window->SendCommand(kAnalyzeWav, ui::Notify::Clicked);
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_EQ(window->resultsWindow, nullptr);
    // The work folder is also the current one, so this catches a file saved under a bare name as
    // well as one under a chosen path.
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

// Cancel pressed as the user presses it (a mouse click, which a disabled window drops) in every
// run mode: no results, nothing told, the window usable, and the next loop-back run completes.
TEST_F(RunControlTest, CancelInEveryRunModeLeavesNoResults)
{
    OpenOnLoopback();
    // All three modes use the same window and driver, so anything a cancelled run leaves behind
    // would disturb the next one.
    for (const int button : {kLoopbackRun, kPlaybackRun, kRecordingRun}) {
        SCOPED_TRACE(button);
        window->SendCommand(button, ui::Notify::Clicked);
        ASSERT_FALSE(window->IsWindowEnabled());
        QPushButton* cancel = nullptr;
        // The progress window is a top-level window of its own. The visibility test skips one that
        // an earlier pass closed but that may still exist.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CTransformDialog*>(w); d && d->isVisible())
                cancel = d->Item<QPushButton>(CTransformDialog::kCancelId);
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(WaitUntilEnabled());
        EXPECT_TRUE(window->cancelled);
        EXPECT_FALSE(window->runTests->Running());
        EXPECT_EQ(window->resultsWindow, nullptr);
        // The driver's own results are checked as well, since a missing results window alone would
        // not show whether something had been analysed.
        for (const auto& result : window->runTests->results)
            EXPECT_EQ(result, nullptr);
        EXPECT_TRUE(boxes->Calls().empty());
    }
    // Created after the cancelled runs, so its count covers just the final, completed run.
    SlotAnswerer answerer;
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_TRUE(WaitUntilEnabled());
    EXPECT_EQ(answerer.answered, 1);
    const TestDataTHD* thd = WindowThd();
    ASSERT_NE(thd, nullptr);
    ExpectDigitalFloor(*thd);
}

TEST_F(RunControlTest, DeviceThatCannotOpenIsNamedAndTheWindowStaysEnabled)
{
    Open();  // no devices at all
    window->CheckDlgButton(kAdjustLevels, false);
    TickOnly(kTestTHD);
    // The loop-back run opens the recording side first.
    const std::pair<int, int> runs[] = {{kLoopbackRun, 481}, {kPlaybackRun, 480}, {kRecordingRun, 481}};
    for (const auto& [button, entry] : runs) {
        SCOPED_TRACE(button);
        window->SendCommand(button, ui::Notify::Clicked);
        EXPECT_TRUE(window->IsWindowEnabled());
        ASSERT_FALSE(boxes->Calls().empty());
        EXPECT_EQ(boxes->Calls().back().text, FormatText(entry, "%s", Text(482)));
    }
    // The loop looks at the newest box alone; the total of three shows that no run added a second
    // one, such as loop-back also complaining about playback.
    EXPECT_EQ(boxes->Calls().size(), 3u) << "one message per run";
    EXPECT_EQ(window->resultsWindow, nullptr);
}

TEST_F(RunControlTest, NoTickedTestIsTold)
{
    Open();
    window->CheckDlgButton(kAdjustLevels, false);
    // No test has the id 0, so this clears every tick.
    TickOnly(0);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, Text(361));
    EXPECT_EQ(boxes->Calls()[0].caption, Text(334));
    EXPECT_EQ(boxes->Calls()[0].flags, ui::MB_ICONINFORMATION);
    EXPECT_TRUE(window->IsWindowEnabled());
}

TEST_F(RunControlTest, PingAnswersPlaybackRecordingAndBoth)
{
    OpenOnLoopback();
    window->SendCommand(kPing, ui::Notify::Clicked);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    const std::string yes = Text(372);
    // The message has three places for answers, and with a working loop-back each is filled with
    // the same "yes" text.
    EXPECT_EQ(boxes->Calls()[0].text, FormatText(369, "%s%s%s", yes.c_str(), yes.c_str(), yes.c_str()));
    EXPECT_EQ(boxes->Calls()[0].caption, Text(370));
}

TEST_F(RunControlTest, PingWithoutDevicesAnswersNo)
{
    Open();
    window->SendCommand(kPing, ui::Notify::Clicked);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    const std::string no = Text(371);
    EXPECT_EQ(boxes->Calls()[0].text, FormatText(369, "%s%s%s", no.c_str(), no.c_str(), no.c_str()));
}

TEST_F(RunControlTest, LevelAdjustmentEndedWithStartTestRunsTheTests)
{
    OpenOnLoopback();
    window->CheckDlgButton(kAdjustLevels, true);
    LevelWindowAnswerer levels(1);
    SlotAnswerer answerer;
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    EXPECT_FALSE(window->IsWindowEnabled());
    // The window stays disabled from the adjustment through the test run, so this one wait covers
    // both.
    ASSERT_TRUE(WaitUntilEnabled());
    // At least one rather than exactly one, as the level window may show again during the
    // adjustment.
    EXPECT_GE(levels.answered, 1);
    // The flag must be down once the adjustment is over, or a later run would adjust the levels
    // again.
    EXPECT_FALSE(window->calibrateFirst);
    EXPECT_TRUE(boxes->Calls().empty()) << "no question in loop-back runs";
    const TestDataTHD* thd = WindowThd();
    ASSERT_NE(thd, nullptr);
    ExpectDigitalFloor(*thd);
}

TEST_F(RunControlTest, LevelAdjustmentCancelledRunsNothing)
{
    OpenOnLoopback();
    window->CheckDlgButton(kAdjustLevels, true);
    LevelWindowAnswerer levels(2);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_TRUE(WaitUntilEnabled());
    EXPECT_GE(levels.answered, 1);
    // The driver keeps the cancellation as its own mark, apart from the window's cancelled flag.
    EXPECT_TRUE(window->runTests->calibrationCancelled);
    EXPECT_EQ(window->resultsWindow, nullptr);
    EXPECT_TRUE(boxes->Calls().empty());
}

TEST_F(RunControlTest, PlaybackOnlyRunEndsEnabledWithoutResults)
{
    OpenOnLoopback();
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    EXPECT_FALSE(window->IsWindowEnabled());
    ASSERT_TRUE(WaitUntilEnabled());
    // A streaming run leaves its mode in place, whereas generating a file puts the earlier mode
    // back.
    EXPECT_EQ(window->runMode, kRunPlaybackOnly);
    EXPECT_EQ(window->resultsWindow, nullptr);
    EXPECT_TRUE(boxes->Calls().empty());
}

TEST_F(RunControlTest, RecordingOnlyRunOfSilenceTellsTheSyncFailure)
{
    OpenOnLoopback();
    // Nothing plays into the virtual loop-back during a recording-only run, so the input is silent
    // and holds no sync tone.
    window->SendCommand(kRecordingRun, ui::Notify::Clicked);
    EXPECT_FALSE(window->IsWindowEnabled());
    ASSERT_TRUE(WaitUntilEnabled());
    EXPECT_EQ(window->resultsWindow, nullptr);
    // One message, the specific one: the sync tone was not found.
    ASSERT_EQ(boxes->Calls().size(), 1u);
    const ui::MessageBoxCall& last = boxes->Calls().back();
    // The expected text is pieced together from the same language entries, so a change of wording
    // does not break the test while a change of order or of the inserted 1000 does.
    EXPECT_EQ(last.text, std::string(Text(363)) + Text(360) + Text(308) + "\n" + Text(309) + "\n" +
                             FormatText(548, "%d", 1000));
    EXPECT_EQ(last.caption, Text(302));
    // A failed synchronisation sets this flag too, so it does not by itself prove that the user
    // pressed Cancel.
    EXPECT_TRUE(window->cancelled);
}

TEST_F(RunControlTest, TestSignalNameCarriesRateAndBits)
{
    // The rate is shown in whole kHz, so 44100 becomes 44. The float format has a code of its own
    // but must be named by its width, 32-bit.
    const struct {
        std::int32_t rate;
        std::int32_t code;
        const char* name;
    } cases[] = {
        {44100, 16, "Test signal (44 kHz 16-bit)"},
        {48000, 24, "Test signal (48 kHz 24-bit)"},
        {48000, kFormatFloat32, "Test signal (48 kHz 32-bit)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenOnLoopback(c.rate, c.code);
        // Each pass starts with an empty list, so index 1 is always this pass's test-signal
        // dialog.
        requests.clear();
        window->SendCommand(kGenerateWav, ui::Notify::Clicked);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].fileName, c.name);
        // The mask checks that both flags are set and leaves room for others.
        EXPECT_EQ(requests[1].flags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
        EXPECT_EQ(requests[1].filter, "WAV files (*.wav)|*.wav||");
        // Ends this pass's window before the next pass opens one in another format.
        window.reset();
    }
}

TEST_F(RunControlTest, ImpulseResponseAloneLandsInItsRow)
{
    OpenOnLoopback();
    // Replaces the THD tick set by OpenOnLoopback.
    TickOnly(kTestMLS);
    SlotAnswerer answerer;
    GenerateAndAnalyse("mls.wav");
    ASSERT_NE(window->runTests->results[kTestMLS], nullptr);
    ASSERT_NE(window->resultsWindow, nullptr);
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_NE(window->resultsWindow->Slot(0).Result(kTestMLS - 1), nullptr);
    EXPECT_FALSE(window->resultsWindow->CellText(0, kTestMLS - 1).empty());
    // The rows of the other tests must stay empty, which catches a result filed by its position
    // among the ticked tests: alone, it would then land in row 0.
    for (int row = 0; row < kTestMLS - 1; ++row)
        EXPECT_EQ(window->resultsWindow->Slot(0).Result(row), nullptr) << row;
    EXPECT_TRUE(boxes->Calls().empty());
    QCoreApplication::processEvents();
    SaveScreenshot(*window->resultsWindow, "results-impulse-response-alone.png");

    // A test's cell number is its id plus three. The impulse response stays ticked, so the second
    // file carries both tests.
    Cell(kTestTHD + 3).checked = true;
    GenerateAndAnalyse("mls-thd.wav");
    EXPECT_EQ(answerer.answered, 2);
    // The answerer takes the first empty slot, and the first analysis filled slot 0, so this one
    // lands in slot 1.
    EXPECT_NE(window->resultsWindow->Slot(1).Result(kTestMLS - 1), nullptr);
    EXPECT_NE(window->resultsWindow->Slot(1).Result(kThdRow), nullptr);
}

TEST_F(RunControlTest, UnreadableWavFileIsToldAndShowsNoResults)
{
    OpenOnLoopback();
    const std::string path = (work.path() / "broken.wav").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("RIFF\x10\0\0\0WAVEjunk", f);
        // Closed before the analysis opens the file, so the bytes are written out and the handle
        // is released.
        std::fclose(f);
    }
    answers = {FileChooserAnswer{1, {path}, 1}};
    window->SendCommand(kAnalyzeWav, ui::Notify::Clicked);
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_EQ(window->resultsWindow, nullptr);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_FALSE(boxes->Calls()[0].text.empty());
}

TEST_F(RunControlTest, PlaybackLevelAdjustmentAsksBeforeTheTestsAndCancelStops)
{
    OpenOnLoopback();
    window->CheckDlgButton(kAdjustLevels, true);
    // A playback-only adjustment shows CStatCalExt instead of the CStatCalDlg used by loop-back
    // and recording runs, so it needs an answerer of its own type.
    WindowAnswerer<CStatCalExt> done([](CStatCalExt& d) { d.Item<QPushButton>(1)->click(); });
    // Queued before the run starts, because the question appears while WaitUntilEnabled is
    // handling events.
    boxes->Push(ui::IDCANCEL);
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    EXPECT_FALSE(window->IsWindowEnabled());
    ASSERT_TRUE(WaitUntilEnabled());
    EXPECT_EQ(done.answered, 1);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, "Press OK for starting the playback of test signal.");
    EXPECT_EQ(boxes->Calls()[0].caption, "Info");
    EXPECT_EQ(boxes->Calls()[0].flags, ui::MB_ICONINFORMATION | ui::MB_OKCANCEL);
    EXPECT_FALSE(window->calibrateFirst);
    EXPECT_FALSE(window->runTests->PlaybackActive());
}

// The level adjustment in Russian: its spectrum's curve and scale labels, and the question before
// the tests of a recording or playback run.
TEST_F(RunControlTest, TheLevelAdjustmentAndItsQuestionSpeakRussianInRussian)
{
    WriteProfileString("TestOptions", "Language", "Russian");
    OpenOnLoopback();
    window->CheckDlgButton(kAdjustLevels, true);
    std::vector<std::string> labels;
    // Once the spectrum shows, its labels are read and the level window's "Start test" pressed.
    WindowAnswerer<CSpectrumWindow> spectrum([&](CSpectrumWindow& w) {
        // The labels are read before the click below, which ends the adjustment and with it the
        // need for this window.
        labels = {w.plot.curveLabels[0], w.plot.curveLabels[1], w.GetDlgItemText(graphwin::kScaleLabel)};
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* levels = dynamic_cast<CStatCalDlg*>(top); levels && levels->isVisible())
                levels->Item<QPushButton>(1)->click();
    });
    boxes->Push(ui::IDCANCEL);
    window->SendCommand(kRecordingRun, ui::Notify::Clicked);
    ASSERT_TRUE(WaitUntilEnabled());
    EXPECT_EQ(labels, (std::vector<std::string>{"Левый канал", "Правый канал", "Шкала"}));
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, "Нажмите OK, чтобы начать запись тестового сигнала.");
    EXPECT_EQ(boxes->Calls()[0].caption, "Информация");

    // The second half repeats the check for playback, whose adjustment uses the other window and
    // whose question has its own wording.
    WindowAnswerer<CStatCalExt> done([](CStatCalExt& d) { d.Item<QPushButton>(1)->click(); });
    boxes->Push(ui::IDCANCEL);
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    ASSERT_TRUE(WaitUntilEnabled());
    // The box list covers the whole test, so the playback question is the second entry.
    ASSERT_EQ(boxes->Calls().size(), 2u);
    EXPECT_EQ(boxes->Calls()[1].text, "Нажмите OK, чтобы начать воспроизведение тестового сигнала.");
    EXPECT_EQ(boxes->Calls()[1].caption, "Информация");
}

TEST_F(RunControlTest, RecordingLevelAdjustmentAsksBeforeTheTestsAndCancelStops)
{
    OpenOnLoopback();
    window->CheckDlgButton(kAdjustLevels, true);
    LevelWindowAnswerer levels(1);
    boxes->Push(ui::IDCANCEL);
    window->SendCommand(kRecordingRun, ui::Notify::Clicked);
    ASSERT_TRUE(WaitUntilEnabled());
    EXPECT_GE(levels.answered, 1);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, "Press OK to start the recording of test signal.");
    EXPECT_EQ(boxes->Calls()[0].flags, ui::MB_ICONINFORMATION | ui::MB_OKCANCEL);
    // Cancelling the question must leave the recording stopped, not merely hide the message.
    EXPECT_FALSE(window->runTests->RecordingActive());
    EXPECT_EQ(window->resultsWindow, nullptr);
}

// The controls of a window that are enabled now (its owned windows are not its controls).
std::vector<QPointer<QWidget>> EnabledControls(const QWidget& window)
{
    // QPointer turns null when its widget is destroyed, so a list taken before a run can still be
    // read afterwards.
    std::vector<QPointer<QWidget>> controls;
    for (QObject* child : window.children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow() && w->isEnabled())
            controls.emplace_back(w);
    return controls;
}

// Controls that no longer exist are passed over. An empty list gives true, which is why the caller
// first asserts that it collected more than 20 controls.
bool NoneEnabled(const std::vector<QPointer<QWidget>>& controls)
{
    for (const QPointer<QWidget>& c : controls)
        if (c && c->isEnabled())
            return false;
    return true;
}

TEST_F(RunControlTest, TheMainWindowLooksDisabledWhileTheSlotAndPasteQuestionsWait)
{
    OpenOnLoopback();
    // Taken while the window is idle, so controls that are disabled anyway do not count as greyed
    // by a question.
    const std::vector<QPointer<QWidget>> controls = EnabledControls(*window);
    ASSERT_GT(controls.size(), 20u);
    std::vector<bool> greyedAtSlot;
    std::vector<bool> greyedAtPaste;
    // Slot 1 each time: from the second run on it is occupied, and the paste question follows.
    WindowAnswerer<CSelectSlotDlg> slot([&](CSelectSlotDlg& d) {
        // Recorded inside the handler, the one moment when the question is waiting; after the run
        // the controls are enabled again.
        greyedAtSlot.push_back(NoneEnabled(controls));
        d.Item<QListWidget>(1061)->setCurrentRow(0);
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    WindowAnswerer<CBlendDlg> paste([&](CBlendDlg& d) {
        greyedAtPaste.push_back(NoneEnabled(controls));
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    for (int run = 0; run < 2; ++run) {
        window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
        ASSERT_TRUE(WaitUntilEnabled());
    }
    // Two runs ask for a slot twice, but only the second finds slot 1 occupied, so the paste list
    // has a single entry.
    EXPECT_EQ(greyedAtSlot, (std::vector<bool>{true, true}));
    EXPECT_EQ(greyedAtPaste, (std::vector<bool>{true}));
    EXPECT_EQ(EnabledControls(*window).size(), controls.size()) << "every control is enabled again";
    EXPECT_TRUE(boxes->Calls().empty());
}

TEST_F(RunControlTest, LoadResultsOpensTheResultsWindowAndReenables)
{
    Open();
    // The results window opens even though no file was chosen, and the main window must not stay
    // disabled behind it.
    window->SendCommand(kLoadResults, ui::Notify::Clicked);  // the open dialog is cancelled
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].openDialog);
    ASSERT_NE(window->resultsWindow, nullptr);
    EXPECT_TRUE(window->IsWindowEnabled());
    CResultsDlg* first = window->resultsWindow;
    window->SendCommand(kLoadResults, ui::Notify::Clicked);
    // Comparing the pointers shows that the second command kept the existing window and did not
    // open another.
    EXPECT_EQ(window->resultsWindow, first) << "an open results window is reused";
}

}  // namespace
}  // namespace apptest
