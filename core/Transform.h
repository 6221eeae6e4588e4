#pragma once
// CTransform: the progress controller that long work holds. It opens the progress window (a
// line of text, a bar from 0 to 100 %, the percentage and a Cancel button that posts
// WM_USER+21 to the window's owner), forwards text, percent and animation requests to it and
// closes it. Without an open window every call but Begin does nothing, so the same code runs
// with and without a visible progress window (and without any UI at all).
//
// The window itself lives in the UI layer; the program installs a factory for it at start-up.
// UI thread only.
#include "core/Window.h"

#include <functional>
#include <memory>

// The progress window as the controller drives it.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void SetText(const char* text) = 0;
    // Shows percent and repaints at once, unless it equals the percent shown last.
    virtual void SetPos(int percent) = 0;
    // Moves the bar from its position to target over seconds, on a timer.
    virtual void AnimateTo(int target, float seconds) = 0;
    // Stops an animation that has not reached its target.
    virtual void StopAnimation() = 0;
    // Enables or disables the whole window (and so its Cancel button).
    virtual void EnableDialog(bool enable) = 0;
    // Moves the window up by pixels and repaints it.
    virtual void MoveUp(int pixels) = 0;
};

// Creates the progress window owned by owner (never null): disabled, shown, repainted, bar at 0.
using ProgressWindowFactory = std::function<std::unique_ptr<ProgressWindow>(CWnd* owner)>;
// Installed by the UI at start-up (and by tests); null: no progress windows.
void SetProgressWindowFactory(ProgressWindowFactory factory);

class CTransform {
public:
    CTransform();
    virtual ~CTransform();
    CTransform(const CTransform&) = delete;
    CTransform& operator=(const CTransform&) = delete;

    // Closes a window still open; then, with a parent and a factory, opens a new window owned
    // by parent. With a null parent the controller stays without a window.
    void Begin(CWnd* parent);
    // Closes the window.
    void End();
    void SetText(const char* text);
    void SetPercent(int percent);
    void AnimateTo(int targetPercent, float seconds);
    void StopAnimation();
    void EnableDialog(bool enable);
    void MoveUp(int pixels);

    bool IsOpen() const { return window_ != nullptr; }
    ProgressWindow* Window() const { return window_.get(); }

private:
    std::unique_ptr<ProgressWindow> window_;
};
