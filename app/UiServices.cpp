#include "app/UiServices.h"

#include "app/AppIcons.h"
#include "app/CalibrationWindows.h"
#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/MainWindow.h"
#include "core/Transform.h"
#include "engine/host/PluginWorker.h"
#include "engine/views/LevelWindows.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RecentFolderFileDialog.h"
#include "platform/ui/TransformDialog.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/UiState.h"
#include "results/SpectrumDialogs.h"
#include "results/SpectrumWindow.h"
#include "results/StatisticsDialogs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <thread>
#include <vector>

// platform/ui repeats these numbers because it cannot include core.
static_assert(ui::MB_OK == MB_OK && ui::MB_OKCANCEL == MB_OKCANCEL && ui::MB_YESNOCANCEL == MB_YESNOCANCEL &&
              ui::MB_YESNO == MB_YESNO);
static_assert(ui::MB_ICONERROR == MB_ICONERROR && ui::MB_ICONQUESTION == MB_ICONQUESTION &&
              ui::MB_ICONWARNING == MB_ICONWARNING && ui::MB_ICONINFORMATION == MB_ICONINFORMATION);
static_assert(ui::IDOK == IDOK && ui::IDCANCEL == IDCANCEL && ui::IDYES == IDYES && ui::IDNO == IDNO);
static_assert(ui::OFN_OVERWRITEPROMPT == OFN_OVERWRITEPROMPT && ui::OFN_HIDEREADONLY == OFN_HIDEREADONLY &&
              ui::OFN_ALLOWMULTISELECT == OFN_ALLOWMULTISELECT && ui::OFN_PATHMUSTEXIST == OFN_PATHMUSTEXIST &&
              ui::OFN_FILEMUSTEXIST == OFN_FILEMUSTEXIST && ui::OFN_EXPLORER == OFN_EXPLORER);

namespace {

// The progress window of CTransform: a CTransformDialog owned by the given window. The window
// may go first (its owner destroyed it); the calls then do nothing.
class QtProgressWindow final : public ProgressWindow {
public:
    explicit QtProgressWindow(CWnd* owner) : dialog_(new CTransformDialog(owner))
    {
        dialog_->Open();
        // The template's button says "Cancel" in English; the language's word for it.
        dialog_->SetDlgItemText(CTransformDialog::kCancelId, TextOr(116, "Cancel"));
    }
    ~QtProgressWindow() override
    {
        if (dialog_) {
            dialog_->DestroyWindow();
            delete dialog_.data();
        }
    }
    QtProgressWindow(const QtProgressWindow&) = delete;
    QtProgressWindow& operator=(const QtProgressWindow&) = delete;

    void SetText(const char* text) override
    {
        if (dialog_)
            dialog_->SetText(text);
    }
    void SetPos(int percent) override
    {
        if (dialog_)
            dialog_->SetPos(percent);
    }
    void AnimateTo(int target, float seconds) override
    {
        if (dialog_)
            dialog_->AnimateTo(target, seconds);
    }
    void StopAnimation() override
    {
        if (dialog_)
            dialog_->StopAnimation();
    }
    void EnableDialog(bool enable) override
    {
        if (dialog_)
            dialog_->EnableDialog(enable);
    }
    void MoveUp(int pixels) override
    {
        if (dialog_)
            dialog_->MoveUp(pixels);
    }

private:
    QPointer<CTransformDialog> dialog_;
};

FileChooserAnswer ShowFileDialog(const FileChooserRequest& request)
{
    ui::FileDialogRequest shown;
    shown.openDialog = request.openDialog;
    shown.defaultExtension = request.defaultExtension;
    shown.fileName = request.fileName;
    shown.flags = request.flags;
    shown.filter = request.filter;
    shown.initialFolder = request.initialFolder;
    shown.title = request.title;
    shown.filterIndex = request.filterIndex;
    shown.recentFolders = request.recentFolders;
    shown.owner = request.owner ? static_cast<QWidget*>(request.owner) : ui::DefaultOwner();
    const ui::FileDialogAnswer answer = ui::RunFileDialog(shown);
    return FileChooserAnswer{answer.result, answer.paths, answer.filterIndex};
}

// Time since the user-interface thread's event loop last ran (woke, or was about to wait for
// events). Restarted by the event dispatcher's signals while the services are installed.
QElapsedTimer& SinceEventsRan()
{
    static QElapsedTimer since;
    return since;
}

std::vector<QMetaObject::Connection>& EventLoopWatch()
{
    static std::vector<QMetaObject::Connection> connections;
    return connections;
}

void WatchEventLoop()
{
    SinceEventsRan().start();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    if (!dispatcher)
        return;
    const auto ran = [] { SinceEventsRan().restart(); };
    EventLoopWatch() = {QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, ran),
                        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, ran)};
}

void UnwatchEventLoop()
{
    for (const QMetaObject::Connection& c : EventLoopWatch())
        QObject::disconnect(c);
    EventLoopWatch().clear();
}

// The user-interface thread waits for a plug-in call with the windows painted and answering:
// timers and posted messages are handled; for a single call the user's input waits until the
// call is back, so that no command starts in the middle of another.
bool WaitForPluginCall(const std::function<bool()>& ended, std::chrono::milliseconds bound, PluginWaitInput input)
{
    QElapsedTimer clock;
    clock.start();
    // A server that answers is usually back well within this: no event of the windows runs in
    // the middle of such a call, and none waits longer than a blink for one that is not. The
    // blink counts from when the events last ran, so that a series of short calls (or one after
    // other work of this thread) does not add up to a long wait of the windows.
    while (!ended() && SinceEventsRan().elapsed() < kPluginWaitEventInterval.count())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ended() || clock.elapsed() >= bound.count())
            loop.quit();
    });
    poll.start(5);
    loop.exec(input == PluginWaitInput::Held ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    return ended();
}

}  // namespace

void InstallUiServices()
{
    ui::ApplyProgramLook();
    // Every window without an icon of its own (the graph windows among them) shows the program's.
    QApplication::setWindowIcon(AppIcon(appicons::kProgram));
    GlobalOptions::SetMessageSink(
        [](const char* text, const char* caption, unsigned flags) { return ui::ReportMessage(text, caption, flags); });
    SetProgressWindowFactory([](CWnd* owner) -> std::unique_ptr<ProgressWindow> {
        return std::make_unique<QtProgressWindow>(owner);
    });
    SetFileChooserBackend(&ShowFileDialog);
    WatchEventLoop();
    SetPluginCallWaiter(&WaitForPluginCall);
    SetMainWindowProvider([] { return dynamic_cast<CWnd*>(ui::FrameworkMainWindow()); });
    InstallStatisticsWindows();
    InstallGraphWindows();
    InstallSpectrumOptDlg();
    InstallCalibrationWindows();
}

void RemoveUiServices()
{
    GlobalOptions::SetMessageSink(nullptr);
    SetProgressWindowFactory(nullptr);
    SetFileChooserBackend(nullptr);
    SetPluginCallWaiter(nullptr);
    UnwatchEventLoop();
    SetMainWindowProvider(nullptr);
    ResetStatisticsWindowOpener();
    ResetGraphWindowFactory();
    SetGraphSettingsDialog(nullptr);
    ResetLevelWindowFactory();
}
