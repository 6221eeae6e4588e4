#include "app/CalibrationWindows.h"

#include <QPointer>

#include "app/StatCalDlg.h"
#include "engine/views/LevelWindows.h"
#include "platform/notify/NotifyMessages.h"

namespace {

// Both windows are the dialogs themselves: the engine's pointer goes with the window object,
// which deletes itself once its window is destroyed.

class MeterWindow final : public CStatCalDlg, public CalibrationMeterWindow {
public:
    MeterWindow(CWnd* owner, int* openFlag, int* result)
        : CStatCalDlg(owner, openFlag, result), owner_(owner)
    {
    }

    void ShowRound(const LevelWindowRound& round) override { CStatCalDlg::ShowRound(round); }
    WindowRect GetWindowRect() const override
    {
        const QRect r = frameGeometry();
        return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    }
    void MoveTo(int x, int y) override { move(x, y); }
    void Activate() override
    {
        raise();
        activateWindow();
    }
    void Close() override
    {
        DetachOpenSlot();
        DestroyWindow();
    }

protected:
    // Cancel (or the close box) ends the adjustment at once: the owner hears it as the progress
    // window's Cancel, so the run driver stops the round under way instead of waiting for it.
    void OnCancel() override
    {
        const QPointer<CWnd> owner = owner_;
        CStatCalDlg::OnCancel();
        if (owner)
            owner->PostMessage(WM_PROGRESS_CANCEL, 0, 0);
    }

private:
    QPointer<CWnd> owner_;
};

class PlaybackWindow final : public CStatCalExt, public CalibrationPlaybackWindow {
public:
    PlaybackWindow(CWnd* owner, CalibrationPlaybackWindow** openSlot) : CStatCalExt(owner, openSlot) {}

    void Close() override
    {
        DetachOpenSlot();
        DestroyWindow();
    }
};

template <class Window>
Window* Open(Window* window, CWnd* owner)
{
    window->Create(owner);
    window->ShowWindow(ui::SW_SHOW);
    return window;
}

}  // namespace

void InstallCalibrationWindows()
{
    LevelWindowFactory factory;
    factory.createMeter = [](CWnd* owner, int* openFlag, int* result) -> CalibrationMeterWindow* {
        return Open(new MeterWindow(owner, openFlag, result), owner);
    };
    factory.createPlayback = [](CWnd* owner, CalibrationPlaybackWindow** openSlot) -> CalibrationPlaybackWindow* {
        return Open(new PlaybackWindow(owner, openSlot), owner);
    };
    SetLevelWindowFactory(std::move(factory));
}
