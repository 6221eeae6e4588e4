/*
 * Drives the Qt side of the application's UI services through the core classes that use them:
 * graph windows, error boxes, the progress controller, plug-in waits and the file chooser. The
 * fixture installs the services around each test on a clean profile and UI state. Tests then call
 * the core class and look up the resulting window among Qt's widgets, checking its owner, contents
 * and lifetime. Main-window ownership is shared state that a test sets itself with SetMainWindow
 * where it matters.
 */
#include "app/UiServices.h"
#include "engine/views/GraphWindow.h"
#include "results/SpectrumWindow.h"
#include "app/AppIcons.h"

#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "core/MainWindow.h"
#include "core/Transform.h"
#include "platform/profile/Profile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RecentFolderFileDialog.h"
#include "platform/ui/TransformDialog.h"
#include "platform/ui/UiState.h"
#include "engine/host/PluginWorker.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Finds a visible window of type T, or null. Owned dialogs are found too, because Qt counts a
// dialog with a parent as top-level; a hidden one awaiting deletion is skipped.
template <class T>
T* ShownWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

class UiServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::ResetUiState();
        ResetProfile();
        // Points the configuration folder at this test's temporary directory before the profile is
        // given its program name, so stored settings stay out of the user's own.
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        SetProfileProgram("Quon6");
        InstallUiServices();
        main.resize(500, 300);
    }
    void TearDown() override
    {
        RemoveUiServices();
        ui::ResetUiState();
        ResetProfile();
        unsetenv("XDG_CONFIG_HOME");
        // Windows released with deleteLater go only when this event is delivered. Without the
        // flush, one could survive into the next test and be found by its widget search.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    testsupport::TempDir config;
    // Declared after config, so it is destroyed first; both outlive TearDown, which resets the UI
    // state while this window still exists.
    CWnd main;
};

TEST_F(UiServicesTest, GraphWindowsCarryTheProgramIcon)
{
    ASSERT_NE(CreateGraphWindow(&main), nullptr);
    CSpectrumWindow* graph = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* s = dynamic_cast<CSpectrumWindow*>(w))
            graph = s;
    ASSERT_NE(graph, nullptr);
    ASSERT_FALSE(graph->windowIcon().isNull());
    // QIcon has no equality operator, so both icons are rendered at the same size and compared by
    // pixels.
    EXPECT_EQ(graph->windowIcon().pixmap(32, 32).toImage(), AppIcon(appicons::kProgram).pixmap(32, 32).toImage());
}

TEST_F(UiServicesTest, ReportErrorShowsABoxOwnedByTheMainWindowOnceThereIsOne)
{
    ui::ScriptedMessageBoxes boxes({IDNO});
    // With no main window set, the call returns 0 and leaves the scripted IDNO unused for the
    // question below.
    EXPECT_EQ(g_options.ReportError("Before", "Warning", MB_ICONWARNING), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    ui::SetMainWindow(&main);
    EXPECT_EQ(g_options.ReportError("Replace?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].owner, &main);
    EXPECT_EQ(boxes.Calls()[0].text, "Replace?");
    EXPECT_EQ(GetMainWindow(), &main);
}

TEST_F(UiServicesTest, TransformOpensTheProgressWindowOwnedByTheParent)
{
    main.show();
    // QPointer turns null when the dialog is destroyed, which lets the check after End tell a
    // deleted window from one merely hidden.
    QPointer<CTransformDialog> shown;
    {
        CTransform progress;
        progress.Begin(&main);
        shown = ShownWindow<CTransformDialog>();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown->parentWidget(), &main);
        EXPECT_FALSE(shown->IsWindowEnabled());
        progress.SetText("Analysing");
        progress.SetPercent(40);
        EXPECT_EQ(shown->GetDlgItemText(CTransformDialog::kPercentId), "40 %");
        EXPECT_EQ(shown->GetDlgItemText(CTransformDialog::kTextId), "Analysing");
        progress.EnableDialog(true);
        EXPECT_TRUE(shown->IsWindowEnabled());
        progress.End();
        EXPECT_TRUE(shown.isNull());
        // Left open on purpose: no End follows, so the destructor at the end of the scope has to
        // close this second window.
        progress.Begin(&main);
    }
    EXPECT_EQ(ShownWindow<CTransformDialog>(), nullptr);
}

TEST_F(UiServicesTest, TheProgressControllerOutlivesAWindowDestroyedWithItsOwner)
{
    // Declared outside the owner's scope so that the owner, and the progress window with it, dies
    // first. The later SetPercent and End must cope with the window being gone.
    CTransform progress;
    {
        CWnd owner;
        progress.Begin(&owner);
        EXPECT_TRUE(progress.IsOpen());
    }
    progress.SetPercent(10);
    progress.End();
}

// Plug-in calls that each come back within the blink the windows wait without their events, one
// after the other (the device choice at start-up opens and closes one device after another):
// the blink counts from when the events last ran, so the series keeps the windows answering.
TEST_F(UiServicesTest, ASeriesOfShortPluginCallsKeepsTheWindowsAnswering)
{
    PluginWorker worker;
    const auto shortCall = [] {
        // Twelve calls of three quarters of an interval add up to nine intervals, although no
        // single call reaches one.
        std::this_thread::sleep_for(kPluginWaitEventInterval * 3 / 4);
        return 1;
    };
    const apptest::EventGapMeter gaps;
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(worker.Run(shortCall, nullptr), 1);
    std::printf("events waited at most %lld ms\n", static_cast<long long>(gaps.LongestGapMs()));
    EXPECT_LT(gaps.LongestGapMs(), 150) << "the short calls added up";
}

TEST_F(UiServicesTest, FileChooserShowsTheRecentFoldersAndRecordsTheChosenOne)
{
    testsupport::TempDir files;
    const std::string wav = files.file("take1.wav");
    QFile f(QString::fromStdString(wav));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    WriteProfileString("MRU folders", "Dir1", "/recent/one/");
    WriteProfileString("MRU folders", "Dir2", "/recent/two/");
    ui::SetMainWindow(&main);
    main.show();

    QStringList offered;
    // Queued before DoModal because that call blocks; the lambda runs inside the dialog's own
    // event loop.
    QTimer::singleShot(0, [&] {
        ui::RecentFolderFileDialog* d = ShownWindow<ui::RecentFolderFileDialog>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->parentWidget(), &main);
        EXPECT_FALSE(main.IsWindowEnabled());
        for (int i = 0; i < d->RecentFolders()->count(); ++i)
            offered << d->RecentFolders()->itemText(i);
        d->selectFile(QString::fromStdString(wav));
        // Invoked by name because QFileDialog declares accept as protected.
        QMetaObject::invokeMethod(d, "accept");
    });
    CXDlg2 dialog(true, "wav", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "WAV files (*.wav)|*.wav||", nullptr);
    dialog.SetInitialFolder(files.path().string());
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(offered, (QStringList{"/recent/one/", "/recent/two/"}));
    EXPECT_EQ(dialog.GetPathName(), wav);
    // The chosen folder takes first place with a trailing slash added, and the two earlier entries
    // each move down one.
    EXPECT_EQ(GetProfileString("MRU folders", "Dir1", ""), files.path().string() + "/");
    EXPECT_EQ(GetProfileString("MRU folders", "Dir2", ""), "/recent/one/");
    EXPECT_EQ(GetProfileString("MRU folders", "Dir3", ""), "/recent/two/");
    EXPECT_TRUE(main.IsWindowEnabled());
}

}  // namespace
