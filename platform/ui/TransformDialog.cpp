#include "platform/ui/TransformDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>

using namespace ui;

const DialogTemplate& CTransformDialog::Template138()
{
    static const DialogTemplate t{
        kTemplateId, 202, 49, "", kPopup | kModalFrame | kCentred,
        {
            {kTextId, ControlKind::Label, 6, 4, 192, 8, ""},
            {kBarId, ControlKind::Progress, 8, 16, 169, 12, ""},
            // Up to the bar's end: "100 %" needs the width on one line.
            {kPercentId, ControlKind::Label, 177, 18, 24, 8, "0 %", kCentre | kNoWrap},
            {kCancelId, ControlKind::Button, 76, 32, 50, 14, "Cancel"},
        }};
    return t;
}

CTransformDialog::CTransformDialog(CWnd* owner) : CDialogWindow(Template138(), owner), owner_(owner)
{
    assert(owner);
    OnClicked(kCancelId, [this] { OnCancelClicked(); });
}

void CTransformDialog::Open()
{
    Create(owner_);
    EnableDialog(false);
    ShowWindow(SW_SHOWNA);
    WaitUntilShown();
    bar_->setRange(0, 100);
    bar_->setValue(0);
    RepaintNow();
}

bool CTransformDialog::OnInitDialog() { return CDialogWindow::OnInitDialog(); }

void CTransformDialog::DoDataExchange(DataExchange& dx)
{
    BindControl(dx, kBarId, bar_);
    BindControl(dx, kCancelId, cancel_);
    BindControl(dx, kTextId, text_);
    BindControl(dx, kPercentId, percent_);
}

void CTransformDialog::SetText(const char* text)
{
    SetDlgItemText(kTextId, text ? text : "");
    UpdateData(false);
    RepaintNow();
}

void CTransformDialog::SetPos(int percent)
{
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d %%", percent);
    SetDlgItemText(kPercentId, buffer);
    // The bar clamps to its range; the text shows the value as given. The bar would repaint
    // itself at once; the one repaint below covers it.
    bar_->setUpdatesEnabled(false);
    bar_->setValue(std::clamp(percent, bar_->minimum(), bar_->maximum()));
    bar_->setUpdatesEnabled(true);
    UpdateData(false);
    RepaintNow();
}

// The bar moves one percent per tick when that takes at least 100 ms per percent; otherwise it
// ticks every 100 ms by the fraction that makes it arrive after the given time. A target at or
// below the position, or a time of 0 or less, reaches the target at the first tick (100 ms):
// the step then passes the target and the tick clamps to it. No case divides by zero, and every
// animation ends, so the timer always stops.
void CTransformDialog::AnimateTo(int target, float seconds)
{
    position_ = static_cast<float>(bar_->value());
    step_ = 1.0f;
    target_ = target;
    const float distance = static_cast<float>(target) - position_;
    int period = 100;
    if (distance <= 0.0f || !(seconds > 0.0f)) {
        step_ = std::fabs(distance) + 1.0f;
    } else {
        const double exact = 1000.0f * seconds / distance + 0.5f;
        period = exact >= INT_MAX ? INT_MAX : static_cast<int>(exact);
        if (period < 100) {
            step_ = distance * 0.1f / seconds;
            period = 100;
        }
    }
    SetTimer(kAnimationTimer, period);
}

void CTransformDialog::OnTimer(int id)
{
    if (id != kAnimationTimer)
        return;
    position_ += step_;
    if (static_cast<float>(target_) < position_)
        position_ = static_cast<float>(target_);
    SetPos(static_cast<int>(position_ + 0.5f));
    if (static_cast<float>(target_) <= position_)
        KillTimer(kAnimationTimer);
}

void CTransformDialog::StopAnimation()
{
    if (static_cast<float>(target_) > position_)
        KillTimer(kAnimationTimer);
}

void CTransformDialog::EnableDialog(bool enable) { EnableWindow(enable); }

void CTransformDialog::MoveUp(int pixels)
{
    move(x(), y() - pixels);
    RepaintNow();
}

void CTransformDialog::OnCancel()
{
    if (IsWindowEnabled())
        OnCancelClicked();
}

void CTransformDialog::OnCancelClicked()
{
    if (owner_)
        owner_->PostMessage(kCancelMessage, 0, 0);
}
