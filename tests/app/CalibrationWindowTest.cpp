// The level adjustment windows driven by real calibration rounds: the calibration signal through
// a simulated device, measured by the calibration test, shown in the program's meter window with
// the live spectrum beside it; "Start test" and the close box end the calibration.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "app/StatCalDlg.h"
#include "app/UiServices.h"
#include "core/AudioFormat.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/WaveformData.h"
#include "engine/views/LevelWindows.h"
#include "engine/measurements/calibration/TestCalibrat.h"
#include "engine/results/TestData.h"
#include "platform/ui/UiState.h"
#include "results/SpectrumWindow.h"
#include "tests/support/SimulatedDevice.h"
#include "tests/support/TestSupport.h"

namespace {

// Carries out the deletions that deleteLater has queued, for all objects. The tests call it before
// they check that a window object is gone, since closing alone leaves the object alive until then.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Finds the first visible top-level window of class T, or null. A closed window that still waits
// for its deletion is hidden and so does not count.
template <class T>
T* ShownWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Sets up a calibration with English texts, the program's window services and a simulated device
// in place of a sound card. The main window exists but stays hidden unless a test shows it.
class CalibrationWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::ResetUiState();
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetLanguages();
        const std::string folder = (testsupport::SourceDir() / "resources" / "Language").string();
        ASSERT_TRUE(EnumerateLanguages(folder.c_str()));
        // The index is looked up by name, so the test does not depend on the order in which the
        // languages were found.
        int english = -1;
        for (int i = 0; i < LanguageCount; ++i)
            if (std::string(LanguageNames[i]) == "English")
                english = i;
        ASSERT_TRUE(LoadLanguage(english));
        InstallUiServices();
        main = std::make_unique<CWnd>();
        main->resize(640, 480);
        ui::SetMainWindow(main.get());
        test = std::make_unique<CTestCalibrat>();
        test->signalFormat = test->analysisFormat = {44100, 16, 2, 2, 0};
        // Four seconds at 44100 Hz, 176400 samples.
        device.tailSamples = 4 * 44100;
        // 2000 samples are about 45.4 ms; the latency check below starts from this delay.
        device.left.delaySamples = device.right.delaySamples = 2000;
    }
    void TearDown() override
    {
        // The calibration goes first because its destruction closes its windows. The flush then
        // deletes them while the services and the main window still exist.
        test.reset();
        FlushDeletes();
        RemoveUiServices();
        ui::SetMainWindow(nullptr);
        main.reset();
        FlushDeletes();
        ResetLanguages();
        ui::ResetUiState();
        g_options.Reset();
    }

    // Plays one calibration signal through the device as it is set at the time of the call, so a
    // test changes the gains first. The callers pass the result as a temporary, which lives only
    // until AnalyzeInput returns.
    std::unique_ptr<CWaveformData> Round() { return testsupport::Simulate(*test->GenerateOutput(), device); }
    // Null when no meter window is open or the window is of another class.
    CStatCalDlg* Meter() const { return dynamic_cast<CStatCalDlg*>(test->meterWindow); }

    std::unique_ptr<CWnd> main;
    std::unique_ptr<CTestCalibrat> test;
    testsupport::DeviceImpairment device;
};

TEST_F(CalibrationWindows, RoundShowsItsLevelsAdviceAndLatencyWithTheSpectrumBeside)
{
    // The readings expected below lie 1 dB under the gains: -2.0 shows as -3.0 and -2.5 as -3.5.
    device.left.gainDb = -2.0;
    device.right.gainDb = -2.5;
    test->AnalyzeInput(Round().get());

    CStatCalDlg* meter = Meter();
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(meter->isVisible());
    EXPECT_EQ(meter->GetWindowText(), "Adjusting levels");
    EXPECT_EQ(meter->GetDlgItemText(1023), "-3.0");
    EXPECT_EQ(meter->GetDlgItemText(1031), "-3.5");
    EXPECT_EQ(meter->GetDlgItemText(1125), Text(122));
    int latency = -1;
    double shown = -1.0;
    const std::string info = meter->GetDlgItemText(1126);
    // Both numbers must have been read before the checks below can use them.
    ASSERT_EQ(std::sscanf(info.c_str(), "Latency: %lf ms (%d samples)", &shown, &latency), 2) << info;
    EXPECT_GE(latency, 2000);  // the delay, then the tone's first peak within a few periods
    EXPECT_LT(latency, 2000 + 441);
    // For example, 2205 samples are 50.0 ms. The tolerance of 0.05 covers a figure rounded to one
    // decimal.
    EXPECT_NEAR(shown, latency * 1000.0 / 44100, 0.05);

    // The bars and lamps the window draws (their drawing is the window's own test).
    EXPECT_EQ(meter->barLevelLeft, test->levelLeft);
    EXPECT_EQ(meter->barLevelRight, test->levelRight);
    EXPECT_FALSE(meter->distortionLamps[0] || meter->distortionLamps[1]);
    EXPECT_FALSE(meter->leakageLamps[0] || meter->leakageLamps[1]);
    EXPECT_TRUE(meter->summaryLamp);

    auto* spectrum = ShownWindow<CSpectrumWindow>();
    ASSERT_NE(spectrum, nullptr);
    ASSERT_NE(test->spectrumWindow, nullptr);
    EXPECT_EQ(spectrum->GetWindowText(), Text(126));
    const QRect m = meter->frameGeometry();
    const QRect s = spectrum->frameGeometry();
    // x plus width is the first pixel to the right of the frame, so the two windows touch without
    // a gap.
    EXPECT_EQ(s.x(), m.x() + m.width());
    // 500 pixels, or as wide as its row of buttons and scale selector when that needs more.
    const QWidget* scale = spectrum->GetDlgItem(graphwin::kScaleCombo);
    // A selector that ends at 480 leaves the width at 500; one that ends at 510 makes it 513.
    EXPECT_EQ(spectrum->width(), std::max(500, scale->x() + scale->width() + 3));
    EXPECT_LE(scale->x() + scale->width(), spectrum->width());
    EXPECT_EQ(spectrum->height(), m.height());

    // A second round: the same two windows, new values.
    device.left.gainDb = -6.0;
    test->AnalyzeInput(Round().get());
    // Equal pointers show that the round updated the open windows and did not replace them.
    EXPECT_EQ(Meter(), meter);
    EXPECT_EQ(meter->GetDlgItemText(1023), "-7.0");
    EXPECT_EQ(meter->GetDlgItemText(1125), Text(118));
    EXPECT_EQ(ShownWindow<CSpectrumWindow>(), spectrum);

    const std::filesystem::path folder = testsupport::BinDir() / ".." / "screenshots";
    // Saving an image does not create missing folders.
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(meter->grab().save(QString::fromStdString((folder / "calibration-round.png").string())));
}

// The main window on screen, as in a run: the spectrum still opens at the level window's right
// edge, not where graph windows of results open beside the main window (over the level window),
// and the level window is the active one.
TEST_F(CalibrationWindows, WithTheMainWindowShownTheSpectrumOpensBesideTheLevelWindowNotOverIt)
{
    // The main window takes the middle half of the screen's width. The screen's own origin is
    // added because the available area need not start at 0,0.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    main->setGeometry(screen.x() + screen.width() / 4, screen.y() + 40, screen.width() / 2, screen.height() / 2);
    main->show();
    test->AnalyzeInput(Round().get());
    CStatCalDlg* meter = Meter();
    auto* spectrum = ShownWindow<CSpectrumWindow>();
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(spectrum, nullptr);
    // Lets pending move and activation events arrive before the frames and the active window are
    // read.
    QCoreApplication::processEvents();
    const QRect m = meter->frameGeometry();
    const QRect s = spectrum->frameGeometry();
    EXPECT_EQ(s.x(), m.x() + m.width());
    EXPECT_FALSE(m.intersects(s)) << "level window " << m.x() << "," << m.y() << " " << m.width() << "x" << m.height()
                                  << ", spectrum " << s.x() << "," << s.y() << " " << s.width() << "x" << s.height();
    EXPECT_EQ(QApplication::activeWindow(), meter);
}

// Closing the meter window does not finish the calibration at once. The window goes first, and the
// next round analysed sets done and cancelled and lets go of the spectrum window.
TEST_F(CalibrationWindows, StartTestAndTheCloseBoxEndTheCalibration)
{
    const struct {
        const char* name;
        void (*close)(CStatCalDlg&);
        bool cancelled;
    } cases[] = {
        {"Start test", [](CStatCalDlg& w) { w.Item<QPushButton>(1)->click(); }, false},
        {"Cancel", [](CStatCalDlg& w) { w.Item<QPushButton>(2)->click(); }, true},
        {"close box", [](CStatCalDlg& w) { w.close(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One calibration object serves all the cases, so the end of the previous case has to be
        // undone before a new meter window can be expected.
        test->done = false;
        test->AnalyzeInput(Round().get());
        // A QPointer turns null when its object is deleted, so the deletion can be checked without
        // touching freed memory.
        QPointer<CStatCalDlg> meter = Meter();
        ASSERT_FALSE(meter.isNull());
        c.close(*meter);
        // Cleared as soon as the window closes, before the object itself is deleted.
        EXPECT_EQ(test->meterOpen, 0);
        FlushDeletes();
        EXPECT_TRUE(meter.isNull());
        EXPECT_FALSE(test->done);

        test->AnalyzeInput(Round().get());
        EXPECT_TRUE(test->done);
        EXPECT_EQ(test->cancelled, c.cancelled);
        // The pointer is already cleared here, while the window object may still wait for the
        // flush below.
        EXPECT_EQ(test->spectrumWindow, nullptr);
        FlushDeletes();
        EXPECT_EQ(ShownWindow<CSpectrumWindow>(), nullptr);
        EXPECT_EQ(ShownWindow<CStatCalDlg>(), nullptr);
    }
}

// Here no further round follows the closing: destroying the calibration has to take both windows
// with it. TearDown then resets an empty pointer, which does nothing.
TEST_F(CalibrationWindows, CalibrationGoingAwayClosesItsWindows)
{
    test->AnalyzeInput(Round().get());
    QPointer<CStatCalDlg> meter = Meter();
    test.reset();
    FlushDeletes();
    EXPECT_TRUE(meter.isNull());
    EXPECT_EQ(ShownWindow<CSpectrumWindow>(), nullptr);
}

// The window is given the address of its creator's pointer. Its Done button sets that pointer to
// null, while Close, called by the creator, leaves it unchanged.
TEST_F(CalibrationWindows, PlaybackWindowDoneClearsItsSlot)
{
    CalibrationPlaybackWindow* slot = nullptr;
    slot = CreateCalibrationPlaybackWindow(nullptr, &slot);
    ASSERT_NE(slot, nullptr);
    auto* window = ShownWindow<CStatCalExt>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetDlgItemText(1), "Done");
    window->Item<QPushButton>(1)->click();
    EXPECT_EQ(slot, nullptr);
    FlushDeletes();
    EXPECT_EQ(ShownWindow<CStatCalExt>(), nullptr);

    // Closed by its creator: the slot is left alone.
    CalibrationPlaybackWindow* other = CreateCalibrationPlaybackWindow(nullptr, &other);
    // Only the pointer's value is compared after Close; the object behind it is not used again.
    CalibrationPlaybackWindow* kept = other;
    other->Close();
    EXPECT_EQ(other, kept);
    FlushDeletes();
    EXPECT_EQ(ShownWindow<CStatCalExt>(), nullptr);
}

}  // namespace
