/*
 * Presses the results window's real report button and answers the dialogs it opens from a script.
 * A test places measured results with Fill, may choose slots with TickOnly, sets the file
 * chooser's answer with ChooseFile and then calls Report, which runs the whole command before it
 * returns. The answers must therefore be in place beforehand. Options, languages, profile and user
 * interface hooks are process-wide, so SetUp and TearDown both reset them around each test, while
 * the measured results stay alive for the suite.
 */
#pragma once
// The fixture of the HTML report command's tests: a results window under a main window, results
// measured once per test program, a scripted file chooser and options dialog, message boxes
// recorded, the files written in a temporary folder.
#include <QCheckBox>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "engine/views/GraphWindow.h"
#include "platform/profile/Profile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiState.h"
#include "results/HtmlOptionsDlg.h"
#include "results/ResultsDlg.h"
#include "results/ShowNcWindow.h"
#include "results/SlotDialogs.h"
#include "results/SpectrumWindow.h"
#include "tests/results/ResultsWindowSupport.h"
#include "tests/support/TestSupport.h"

namespace reportwindowtest {

using resultstest::DialogScript;

// The kTest constants count from one, the rows of the window from zero.
inline constexpr int kFrRow = kTestFR - 1;
inline constexpr int kThdRow = kTestTHD - 1;

struct Measured {
    // The "b" results differ from their partners in the last measuring argument, so that two slots
    // can hold different figures. fr44 has another sample rate, for the refusal to compare such
    // slots.
    std::unique_ptr<TestDataTHD> thd48, thd48b;
    std::unique_ptr<TestDataFR> fr48, fr48b, fr44;
};
// Declared inline so that every source file including this header shares the same pointer.
inline Measured* g_measured = nullptr;

// Qt carries out deleteLater only when an event loop picks up the request. No such loop runs
// between tests, so the pending deletions are sent by hand.
inline void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class HtmlReportWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        g_measured = new Measured;
        g_measured->thd48 = resultstest::MeasureThd(48000, 24, 0.1);
        g_measured->thd48b = resultstest::MeasureThd(48000, 24, 1.0);
        g_measured->fr48 = resultstest::MeasureFr(48000, 24, 0.0);
        g_measured->fr48b = resultstest::MeasureFr(48000, 24, 6.0);
        g_measured->fr44 = resultstest::MeasureFr(44100, 24, 0.0);
    }
    static void TearDownTestSuite()
    {
        delete g_measured;
        g_measured = nullptr;
    }
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetLanguages();
        resultstest::LoadEnglish();
        ResetProfile();
        // The profile is pointed at a temporary folder before the window is created, which keeps
        // the tests apart from the user's own settings.
        SetProfileFolder(config.path());
        SetProfileProgram("Quon6");
        GlobalOptions::SetMessageSink(
            [](const char* text, const char* caption, unsigned flags) { return ui::ReportMessage(text, caption, flags); });
        InstallGraphWindows();
        main.resize(500, 300);
        main.show();
        ui::SetMainWindow(&main);
        // The dialog receives the address of this pointer, and TearDown tests the pointer before
        // using it, so a test may end with the window already gone.
        window = new CResultsDlg(&main, &window);
        window->Create(&main);
        // The window works on the fixture's own string, so a test can see both the folder offered
        // first and the one remembered after saving.
        window->lastFolder = &lastFolder;
        ShowNcWindow(window, ui::SW_SHOW);
    }
    void TearDown() override
    {
        // The window goes first and its deferred deletions are run, and only then are the chooser,
        // graph factory, languages and options that it may still use taken away.
        if (window) {
            window->askOnClose = 0;
            window->DestroyWindow();
        }
        FlushDeletes();
        SetFileChooserBackend(nullptr);
        ResetGraphWindowFactory();
        GlobalOptions::SetMessageSink(nullptr);
        ResetProfile();
        ResetLanguages();
        ui::ResetUiState();
        g_options.Reset();
    }

    void Fill(std::vector<std::pair<int, TestData*>> rows, const std::string& name)
    {
        // Rows not mentioned stay null, meaning no result. The pointers are borrowed from
        // g_measured, which goes on owning the results. Successive calls fill successive slots.
        ResultPointers run{};
        for (const auto& [row, r] : rows)
            run[static_cast<std::size_t>(row)] = r;
        ASSERT_TRUE(window->AddResults(run, SlotParams{}, name, false));
    }
    // Sets the "Select" ticks of the slots (placing results ticks their slot).
    void TickOnly(std::initializer_list<int> ticked)
    {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const bool on = std::find(ticked.begin(), ticked.end(), slot) != ticked.end();
            window->Item<QCheckBox>(resultswin::kSelectBoxes[static_cast<std::size_t>(slot)])->setChecked(on);
            // setChecked changes the box without emitting a click in Qt, so the window is sent the
            // command that a real click would cause.
            window->SendCommand(resultswin::kSelectBoxes[static_cast<std::size_t>(slot)], ui::Notify::Clicked);
        }
    }
    // The file chooser answers with path, or cancels when path is empty.
    void ChooseFile(const std::string& path)
    {
        // The path is captured by value because the lambda runs later, when the button is pressed.
        // It stays in force until the next ChooseFile, and each request is kept for inspection.
        SetFileChooserBackend([this, path](const FileChooserRequest& r) {
            requests.push_back(r);
            return path.empty() ? FileChooserAnswer{2, {}, 1} : FileChooserAnswer{1, {path}, 1};
        });
    }
    // Presses the report button; the options dialog is answered by `options` (null: OK as it
    // stands), after the slot chooser when `chooser` is given.
    void Report(std::function<void(CHTMLOptionsDlg&)> options,
                std::function<void(CSelectMultipleSlotsDlg&)> chooser = nullptr)
    {
        // The dialogs are modal and run inside SendCommand, so their steps must be queued before
        // it, in the order in which they appear.
        DialogScript script;
        if (chooser)
            script.Then<CSelectMultipleSlotsDlg>(chooser);
        if (!options)
            options = [](CHTMLOptionsDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); };
        script.Then<CHTMLOptionsDlg>(options);
        window->SendCommand(resultswin::kHtmlReport, ui::Notify::Clicked);
        EXPECT_TRUE(script.Done());
        // Together the two checks require that each expected dialog came up and no other did. A
        // report written without the slot chooser is proved this way.
        EXPECT_EQ(script.Unexpected(), 0);
    }

    // Members are constructed in the order of their declaration, so this clears the user interface
    // state before the message boxes are scripted and the main window is built. It must stay above
    // them.
    struct UiStartState {
        UiStartState() { ui::ResetUiState(); }
    } uiStartState;
    ui::ScriptedMessageBoxes boxes;
    testsupport::TempDir config;
    testsupport::TempDir files;
    CWnd main;
    CResultsDlg* window = nullptr;
    std::string lastFolder = "/start";
    std::vector<FileChooserRequest> requests;
};

}  // namespace reportwindowtest
