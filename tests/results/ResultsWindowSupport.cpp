/*
 * Drives modal dialogs and popup menus from inside their own event loops and produces measured
 * results for the results-window tests. A script object holds queued steps and a timer; each tick
 * compares the visible top-level windows with the front step, acts on a match, and times a dialog
 * or menu that no step claims. Steps must be queued before the call that opens the windows,
 * because that call returns only after they close. The measuring functions run a real test end to
 * end: generate a signal, pass it through a simulated device, analyse the recording.
 */
#include "tests/results/ResultsWindowSupport.h"

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <typeinfo>

#include "core/LanguageTexts.h"
#include "core/WaveformData.h"
#include "engine/measurements/fr/TestFR.h"
#include "engine/measurements/thd/TestTHD.h"
#include "platform/ui/ModelessDlg.h"
#include "results/ResultsDlg.h"
#include "results/SlotDialogs.h"
#include "results/SpectrumWindow.h"
#include "tests/support/SimulatedDevice.h"
#include "tests/support/TestSupport.h"

namespace resultstest {

DialogScript::DialogScript()
{
    // A zero interval fires whenever the running event loop is idle, including the nested loop of
    // a modal dialog, which is how the script gets control while the test itself is blocked.
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

DialogScript::~DialogScript() { timer_.stop(); }

// Destroyed windows turn their QPointer null, so a new window allocated at an old address does not
// count as handled.
bool DialogScript::Handled(QWidget* w) const
{
    for (const QPointer<QWidget>& h : handled_)
        if (h == w)
            return true;
    return false;
}

void DialogScript::Poll()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (!w->isVisible() || Handled(w))
            continue;
        // Only the front step is tried, so a window that a later step expects is a stranger until
        // its turn comes.
        if (!steps_.empty() && steps_.front().matches(w)) {
            // All bookkeeping precedes the action, which may close or destroy w; the type name in
            // particular needs it alive.
            Step step = std::move(steps_.front());
            steps_.erase(steps_.begin());
            handled_.push_back(w);
            answered_.push_back(typeid(*w).name());
            step.act(w);
            // The action may have destroyed other windows in the list, so the next one waits for a
            // fresh list on the next tick.
            return;
        }
    }
    // A modal dialog or menu that no step expects.
    for (QWidget* w : windows) {
        auto* dialog = dynamic_cast<CDialogWindow*>(w);
        auto* menu = qobject_cast<QMenu*>(w);
        // Modeless windows (results, statistics, graphs) stay open beside the script.
        const bool modeless = dynamic_cast<CModelessDlg*>(w) != nullptr || dynamic_cast<CSpectrumWindow*>(w) != nullptr;
        const bool modal = w->isVisible() && ((dialog != nullptr && !modeless) || menu != nullptr);
        if (!modal || Handled(w))
            continue;
        // A different window restarts the clock, so one that goes away within the second is not
        // reported.
        if (stranger_ != w) {
            stranger_ = w;
            strangerSince_.start();
        } else if (strangerSince_.elapsed() > 1000) {
            ++unexpected_;
            ADD_FAILURE() << "unexpected window " << typeid(*w).name();
            // Marked so that a window slow to close is not reported again.
            handled_.push_back(w);
            if (dialog)
                dialog->EndDialog(2);
            else
                menu->close();
        }
        return;
    }
}

void Subtract(CResultsDlg& window, int correctedEntry, int referenceEntry)
{
    DialogScript script;
    auto answer = [](const char* caption, int entry) {
        return [caption, entry](CSelectSlotSaveDlg& d) {
            EXPECT_EQ(d.GetWindowText(), caption);
            d.Item<QListWidget>(1061)->setCurrentRow(entry);
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        };
    };
    // Both steps expect the same type; the handled list keeps the first chooser, if still visible,
    // from taking the second step.
    script.Then<CSelectSlotSaveDlg>(answer("Select the slot to be corrected", correctedEntry))
        .Then<CSelectSlotSaveDlg>(answer("Select the reference slot", referenceEntry));
    window.SendCommand(resultswin::kCorrect, ui::Notify::Clicked);
    EXPECT_TRUE(script.Done());
}

void PressKey(QWidget* w, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void TypeText(QWidget* w, const QString& text)
{
    // Qt key codes for Latin letters equal their upper-case characters: 'a' is sent as key 65 with
    // the text "a".
    for (const QChar c : text)
        PressKey(w, c.toUpper().unicode(), QString(c));
}

void ChooseMenuItem(QWidget& widget, const char* text)
{
    auto* menu = qobject_cast<QMenu*>(&widget);
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) {
        if (a->text() == QString::fromUtf8(text)) {
            menu->setActiveAction(a);
            PressKey(menu, Qt::Key_Return);
            return;
        }
    }
    // Closing the menu ends its loop, so the test fails instead of waiting.
    ADD_FAILURE() << "no menu item " << text;
    menu->close();
}

void SaveScreenshot(QWidget& window, const char* name)
{
    const std::filesystem::path folder = testsupport::BinDir() / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

void LoadLanguageFile(const char* name)
{
    const std::string folder = (testsupport::SourceDir() / "resources" / "Language").string();
    if (!EnumerateLanguages(folder.c_str()))
        throw std::runtime_error("no language files");
    for (int i = 0; i < LanguageCount; ++i)
        if (std::string(LanguageNames[i]) == name && LoadLanguage(i))
            return;
    throw std::runtime_error(std::string(name) + ".lng cannot be loaded");
}

namespace {

AudioFormat Format(int rate, int formatCode)
{
    // Integer codes are bit depths, so 24 gives 3 bytes; the float code is not divided and takes
    // 4.
    const int bytes = formatCode == kFormatFloat32 ? 4 : formatCode / 8;
    return {rate, formatCode, 2, bytes, 0};
}

template <class Result>
std::unique_ptr<Result> Take(std::unique_ptr<TestData> r)
{
    auto* typed = dynamic_cast<Result*>(r.get());
    if (typed == nullptr)
        throw std::runtime_error("the analysis gave no result");
    // Ownership moves only after the cast succeeds; on a null or wrongly typed result, r still
    // frees what it holds.
    r.release();
    return std::unique_ptr<Result>(typed);
}

}  // namespace

std::unique_ptr<TestDataTHD> MeasureThd(int rate, int formatCode, double secondHarmonicPercent)
{
    CTestTHD test;
    test.signalFormat = test.analysisFormat = Format(rate, formatCode);
    test.dither = false;
    test.Prepare(static_cast<float>(rate));
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    testsupport::DeviceImpairment device;
    const double tone = std::pow(10.0, -3.0 / 20.0);
    // A term c·x² turns a tone of amplitude A into a second harmonic of c·A/2 relative to the
    // fundamental, so c = 2h/A. For 1 % at -3 dB (A about 0.708), c is about 0.0283.
    device.left.polynomial = device.right.polynomial = {secondHarmonicPercent / 100 * 2 / tone};
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, device);
    return Take<TestDataTHD>(test.AnalyzeInput(recording.get()));
}

std::unique_ptr<TestDataFR> MeasureFr(int rate, int formatCode, double peakDb)
{
    CTestFR test;
    test.signalFormat = test.analysisFormat = Format(rate, formatCode);
    test.dither = false;
    test.Prepare(static_cast<float>(rate));
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    testsupport::DeviceImpairment device;
    // At exactly 0 no filter is installed at all, rather than one with zero gain.
    if (peakDb != 0.0)
        device.left.filters = device.right.filters = {testsupport::Biquad::Peaking(1000.0, peakDb, 1.0, rate)};
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, device);
    return Take<TestDataFR>(test.AnalyzeInput(recording.get()));
}

}  // namespace resultstest
