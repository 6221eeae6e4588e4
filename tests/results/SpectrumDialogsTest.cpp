// The WAV spectrum view's dialogs and window: the analysis options (resolution texts, the beta
// field, refusals), the graph settings dialog behind a graph window's settings button, and the
// ranges ShowSpectrumWindow opens with.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiState.h"
#include "results/SpectrumDialogs.h"
#include "results/SpectrumWindow.h"
#include "tests/results/PlotTestSupport.h"
#include "tests/results/ResultsWindowSupport.h"

using resultstest::DialogScript;

namespace {

// Control ids of two dialogs: the size, window, beta and resolution controls belong to the
// analysis options, the offset, graph number and check boxes to the graph settings.
constexpr int kSizeCombo = 1080;
constexpr int kWindowCombo = 1155;
constexpr int kBetaEdit = 1156;
constexpr int kResolution = 1084;
constexpr int kOffsetEdit = 1065;
constexpr int kGraphEdit = 1066;
constexpr int kInfoCheck = 1054;
constexpr int kTopsCheck = 1057;

// Builds on the plot fixture and takes care of two global hooks, the graph window factory and the
// settings dialog. Both are cleared after each test, and a test that needs them installs them
// itself. Dialogs run modally with a queued script, as DoModal returns only when the step has
// closed them, while graph windows are opened, inspected and destroyed directly.
class SpectrumDialogsTest : public plottest::PlotTest {
protected:
    void SetUp() override
    {
        PlotTest::SetUp();
        resultstest::LoadEnglish();
        SetGraphSettingsDialog(nullptr);
    }
    void TearDown() override
    {
        SetGraphSettingsDialog(nullptr);
        ResetGraphWindowFactory();
        // A destroyed window is deleted by a posted event. No event loop runs at this point, so
        // the deletions are carried out here, before the base fixture takes down its own state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlotTest::TearDown();
    }

    // Sends the selection change to the dialog itself, so that the resolution text and the state
    // of the beta field are up to date when the next line reads them.
    static void Choose(CWnd& d, int combo, int index)
    {
        d.Item<QComboBox>(combo)->setCurrentIndex(index);
        d.SendCommand(combo, ui::Notify::SelChange);
    }
    static void Type(CWnd& d, int edit, const char* text) { d.Item<QLineEdit>(edit)->setText(text); }
};

TEST_F(SpectrumDialogsTest, OptionsShowTheResolutionOfTheChosenSizeAndEnableBetaForKaiserOnly)
{
    CSpectrumAnalysisOptions options;
    std::vector<std::string> resolutions;
    // Each flag starts as the opposite of what is expected, so a script that never ran can't pass
    // the checks.
    bool betaAtStart = false, betaWithHann = true, betaWithKaiser = false;
    std::string caption;
    DialogScript script;
    script.Then<CSpectrumAnalysisOptions>([&](CSpectrumAnalysisOptions& d) {
        caption = d.windowTitle().toStdString();
        EXPECT_EQ(d.Item<QComboBox>(kSizeCombo)->count(), 16);
        EXPECT_EQ(d.Item<QComboBox>(kSizeCombo)->currentText().toStdString(), "16384");
        EXPECT_EQ(d.Item<QComboBox>(kSizeCombo)->itemText(12).toStdString(), "1048576");
        betaAtStart = d.GetDlgItem(kBetaEdit)->isEnabled();
        resolutions.push_back(d.GetDlgItemText(kResolution));
        // The text of the initial size is already stored, so five are compared in the end. They
        // fit a rate of 44100 Hz divided by the size: 44100 / 16384 = 2.69 is shown as "2.7". The
        // number of decimals grows as the value shrinks.
        for (int index : {0, 11, 14, 15}) {
            Choose(d, kSizeCombo, index);
            resolutions.push_back(d.GetDlgItemText(kResolution));
        }
        Choose(d, kWindowCombo, 2);
        betaWithHann = d.GetDlgItem(kBetaEdit)->isEnabled();
        Choose(d, kWindowCombo, 3);
        betaWithKaiser = d.GetDlgItem(kBetaEdit)->isEnabled();
        resultstest::SaveScreenshot(d, "spectrum-analysis-options.png");
        Choose(d, kSizeCombo, 7);
        Choose(d, 1154, 2);
        Type(d, kBetaEdit, "12.5");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    EXPECT_EQ(options.DoModal(), ui::IDOK);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(caption, "Spectrum analysis options");
    EXPECT_EQ(resolutions, (std::vector<std::string>{"2.7", "345", "0.17", "0.011", "0.005"}));
    EXPECT_TRUE(betaAtStart);
    EXPECT_FALSE(betaWithHann);
    EXPECT_TRUE(betaWithKaiser);
    EXPECT_EQ(options.sizeIndex, 7);
    EXPECT_EQ(options.paddingIndex, 2);
    // The script never touches the overlap, so this is its starting value passing through OK
    // unchanged. The window index 3 is the Kaiser choice made while testing the beta field.
    EXPECT_EQ(options.overlapIndex, 1);
    EXPECT_EQ(options.windowIndex, 3);
    EXPECT_FLOAT_EQ(options.kaiserBeta, 12.5f);
}

TEST_F(SpectrumDialogsTest, OptionsRefuseABetaOutsideZeroToTwentyAndStayOpen)
{
    // One answer for each of the two refusals expected.
    ui::ScriptedMessageBoxes boxes({ui::IDOK, ui::IDOK});
    CSpectrumAnalysisOptions options;
    // Set before DoModal because the first resolution text depends on it: 48000 / 16384 = 2.93,
    // shown as "2.9".
    options.sampleRate = 48000;
    DialogScript script;
    script.Then<CSpectrumAnalysisOptions>([&](CSpectrumAnalysisOptions& d) {
        EXPECT_EQ(d.GetDlgItemText(kResolution), "2.9");
        Type(d, kBetaEdit, "20.5");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        EXPECT_TRUE(d.isVisible());
        // Text that is no number gets a message of its own, different from the one for a number
        // out of range.
        Type(d, kBetaEdit, "abc");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        EXPECT_TRUE(d.isVisible());
        // The limits themselves are allowed, so 0 is accepted.
        Type(d, kBetaEdit, "0");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    EXPECT_EQ(options.DoModal(), ui::IDOK);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, "Please enter a number between 0 and 20.");
    EXPECT_EQ(boxes.Calls()[1].text, "Please enter a number.");
    EXPECT_FLOAT_EQ(options.kaiserBeta, 0.0f);
}

TEST_F(SpectrumDialogsTest, SettingsDialogRefusesGraphElevenAndOffset150)
{
    ui::ScriptedMessageBoxes boxes({ui::IDOK, ui::IDOK, ui::IDOK});
    CSpectrumOptDlg dialog;
    DialogScript script;
    std::string caption;
    script.Then<CSpectrumOptDlg>([&](CSpectrumOptDlg& d) {
        caption = d.windowTitle().toStdString();
        EXPECT_EQ(d.GetDlgItemText(kGraphEdit), "1");
        EXPECT_EQ(d.GetDlgItemText(kOffsetEdit), "0");
        Type(d, kGraphEdit, "11");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        // The graph number is corrected first, so that the next two refusals can only concern the
        // offset: 150 is above its range and -100.5 just below it.
        Type(d, kGraphEdit, "3");
        Type(d, kOffsetEdit, "150");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        Type(d, kOffsetEdit, "-100.5");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        EXPECT_TRUE(d.isVisible());
        Type(d, kOffsetEdit, "-20");
        d.Item<QCheckBox>(kInfoCheck)->setChecked(false);
        d.Item<QCheckBox>(kTopsCheck)->setChecked(true);
        resultstest::SaveScreenshot(d, "spectrum-window-options.png");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(caption, "Spectrum window options");
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[0].text, "Please enter an integer between 1 and 10.");
    EXPECT_EQ(boxes.Calls()[1].text, "Please enter a number between -100 and 100.");
    EXPECT_EQ(boxes.Calls()[2].text, "Please enter a number between -100 and 100.");
    EXPECT_EQ(dialog.graphNumber, 3);
    EXPECT_FLOAT_EQ(dialog.offset, -20.0f);
    EXPECT_EQ(dialog.additionalInfo, 0);
    // The device name box is left alone and keeps its initial 1, while the two boxes changed above
    // come back as 0 and 1.
    EXPECT_EQ(dialog.deviceName, 1);
    EXPECT_EQ(dialog.topsOnly, 1);
}

TEST_F(SpectrumDialogsTest, GraphNumberAcceptsDigitsOnly)
{
    CSpectrumOptDlg dialog;
    DialogScript script;
    std::string typed;
    script.Then<CSpectrumOptDlg>([&](CSpectrumOptDlg& d) {
        QLineEdit* edit = d.Item<QLineEdit>(kGraphEdit);
        edit->clear();
        // Typed key by key because setText would bypass an input check on the edit. The minus sign
        // and the x are dropped, and the digits around them stay.
        resultstest::TypeText(edit, "-2x5");
        typed = edit->text().toStdString();
        d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked);
    });
    dialog.DoModal();
    EXPECT_EQ(typed, "25");
}

TEST_F(SpectrumDialogsTest, SpectrumWindowOpensAtItsRangesAndItsSettingsButtonOffsetsAGraph)
{
    // The option is on, yet the window is expected to open with topsMode 0.
    g_options.SpectrumTops = true;
    g_options.FullFreqs = false;
    InstallGraphWindows();
    InstallSpectrumOptDlg();
    // Two rows with a noise floor and one peak each. Bin 171 lies at 171 * 48000 / 8192, about
    // 1002 Hz, with -6 in row 0 and -12 in row 1. The lowest floor value is -130, so the view can
    // keep its bottom at -150.
    auto data = plottest::MakeSpectrum(2, 8192, 48000, [](int r, int b) {
        return b == 171 ? -6.0f - 6.0f * r : -120.0f - 10.0f * r + static_cast<float>(b % 7);
    });
    CSpectrumWindow* w = ShowSpectrumWindow(data.get(), nullptr, 4);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FLOAT_EQ(w->plot.viewLevelBottom, -150.0f);
    EXPECT_FLOAT_EQ(w->plot.viewLevelTop, 0.0f);
    EXPECT_FLOAT_EQ(w->plot.levelLimitBottom, -200.0f);
    EXPECT_FLOAT_EQ(w->plot.levelLimitTop, 20.0f);
    EXPECT_FLOAT_EQ(w->plot.viewFreqMin, 19.0f);
    // With FullFreqs off the view ends at 21500, although the limit allows 24000, half the sample
    // rate. With FullFreqs on, as tested at the end, the view opens up to that limit.
    EXPECT_FLOAT_EQ(w->plot.viewFreqMax, 21500.0f);
    EXPECT_FLOAT_EQ(w->plot.freqLimitMax, 24000.0f);
    EXPECT_EQ(w->plot.oversampling, 4);
    EXPECT_EQ(w->plot.topsMode, 0);
    ASSERT_NE(w->plot.spectrum, nullptr);
    EXPECT_EQ(w->plot.spectrum->rowCount, 2);

    DialogScript script;
    script.Then<CSpectrumOptDlg>([&](CSpectrumOptDlg& d) {
        EXPECT_EQ(d.GetDlgItemText(kGraphEdit), "1");
        Type(d, kGraphEdit, "2");
        Type(d, kOffsetEdit, "-20");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    // Opens the settings dialog modally and returns after the script has closed it, so the offsets
    // can be checked straight away.
    w->SendCommand(graphwin::kSettings, ui::Notify::Clicked);
    EXPECT_TRUE(script.Done());
    // The dialog counts graphs from 1 and the plot from 0: graph 2 is curveOffsets[1]. Graph 1
    // must stay at 0.
    EXPECT_FLOAT_EQ(w->plot.curveOffsets[1], -20.0f);
    EXPECT_FLOAT_EQ(w->plot.curveOffsets[0], 0.0f);
    resultstest::SaveScreenshot(*w, "wav-spectrum-graph-offset.png");
    w->DestroyWindow();

    g_options.FullFreqs = true;
    CSpectrumWindow* full = ShowSpectrumWindow(data.get(), nullptr, 1);
    EXPECT_FLOAT_EQ(full->plot.viewFreqMax, 24000.0f);
    EXPECT_EQ(full->plot.oversampling, 1);
    full->DestroyWindow();
}

// The windows of that class not yet deleted (hidden ones too).
int SpectrumWindowsAlive()
{
    // Windows already destroyed but still waiting for their deletion would be counted otherwise.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += dynamic_cast<CSpectrumWindow*>(w) != nullptr ? 1 : 0;
    return n;
}

// A window on a spectrum of millions of bins scans them all to fit its level range: the stop
// question is asked all through that scan (at most every kFitStopStride points), a stop at any
// of its asks ends the preparation there with no window left (nor the data it took), and asking
// changes nothing of the window when it answers no.
TEST_F(SpectrumDialogsTest, PreparingAWindowOnALargeSpectrumAsksToStopThroughoutItsScan)
{
    g_options.FullFreqs = false;
    InstallGraphWindows();
    // 2 rows of 2^20 + 1 bins: a noise floor below the requested view, a tone at the top.
    auto data = plottest::MakeSpectrum(2, 1 << 21, 48000, [](int r, int b) {
        // The floor goes down to -173 in row 1, below the -150 at which the view would normally
        // end, so the window has to find the lowest level and extend its range.
        return b == 9000 ? -3.0f : -171.0f - 2.0f * r + static_cast<float>(b % 5);
    });
    const long long points = 2LL * data->binCount;
    const int before = SpectrumWindowsAlive();

    CSpectrumWindow* plain = PrepareSpectrumWindow(data.get(), nullptr, 1);
    ASSERT_NE(plain, nullptr);
    // Copied before the window is destroyed. They are the reference for the run with a stop
    // question.
    const float bottom = plain->plot.viewLevelBottom, limitBottom = plain->plot.levelLimitBottom;
    EXPECT_LT(bottom, -150.0f) << "the view reaches the noise floor";
    plain->DestroyWindow();

    int asks = 0;
    // Every window prepared below takes over its data, so each call gets a copy of its own and the
    // original stays usable.
    const auto copy = [&data] { return std::make_unique<SpectrumData>(*data); };
    // Counts the asks and always answers no, since the counter is never negative.
    CSpectrumWindow* asked = PrepareSpectrumWindow(copy(), nullptr, 1, [&asks] { return ++asks < 0; });
    ASSERT_NE(asked, nullptr);
    // One ask per stride over all points of both rows, with one ask of tolerance for rounding at
    // the ends.
    EXPECT_GE(asks, points / CSpectrumWindow::kFitStopStride - 1) << "asked all through the scan";
    EXPECT_FLOAT_EQ(asked->plot.viewLevelBottom, bottom);
    EXPECT_FLOAT_EQ(asked->plot.levelLimitBottom, limitBottom);
    asked->DestroyWindow();
    const int all = asks;

    // Stops at the first ask, in the middle and at the very last one, where nearly all the work is
    // done and the window must still be given up.
    for (const int stopAt : {1, all / 2, all}) {
        SCOPED_TRACE(stopAt);
        asks = 0;
        EXPECT_EQ(PrepareSpectrumWindow(copy(), nullptr, 1, [&] { return ++asks == stopAt; }), nullptr);
        EXPECT_EQ(asks, stopAt) << "nothing more is scanned after the stop";
        EXPECT_EQ(SpectrumWindowsAlive(), before);
    }
}

}  // namespace
