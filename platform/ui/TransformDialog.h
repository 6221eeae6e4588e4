#pragma once
// CTransformDialog: the small borderless progress window: a text line, a bar from 0 to 100 %,
// the percentage as text and a Cancel button that posts WM_USER+21 to the owner. It repaints
// itself at once on every change, because the UI thread is busy with the work it reports. The
// bar can also move by itself towards a target on timer 100.
#include "platform/notify/NotifyMessages.h"
#include "platform/ui/DialogWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CTransformDialog : public CDialogWindow {
public:
    static constexpr int kTemplateId = 138;
    static constexpr int kTextId = 1056;
    static constexpr int kBarId = 1053;
    static constexpr int kPercentId = 1058;
    static constexpr int kCancelId = 1072;
    static constexpr int kAnimationTimer = 100;
    static constexpr unsigned kCancelMessage = WM_PROGRESS_CANCEL;  // WM_USER + 21

    // owner receives the cancel message; it must not be null.
    explicit CTransformDialog(CWnd* owner);
    static const ui::DialogTemplate& Template138();

    // Creates the window owned by the owner's window, disabled (Cancel inert), shown and
    // repainted, with the bar at 0 of 0..100.
    void Open();

    void SetText(const char* text);
    // Shows percent on bar and label and repaints, unless it is the percent shown last.
    void SetPos(int percent);
    // Moves the bar from its position to target over seconds (see the .cpp for the timing).
    void AnimateTo(int target, float seconds);
    // Stops an animation that has not reached its target.
    void StopAnimation();
    void EnableDialog(bool enable);
    // Moves the window up by pixels, keeping size and stacking, and repaints it.
    void MoveUp(int pixels);

    int LastPercent() const { return lastPercent_; }
    float AnimationPosition() const { return position_; }
    float AnimationStep() const { return step_; }
    int AnimationTarget() const { return target_; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnTimer(int id) override;
    void OnCancelClicked();
    // The close box (Alt+F4) and Esc act as Cancel while Cancel is live, and never close the
    // window themselves: the work it shows goes on until its owner ends it.
    void OnCancel() override;

private:
    QPointer<CWnd> owner_;
    QProgressBar* bar_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* percent_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::string textValue_;
    int lastPercent_ = -1;
    float position_ = 0;
    float step_ = 0;
    int target_ = 0;
};
