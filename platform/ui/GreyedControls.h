#pragma once
// While one of these lives, the controls of a top-level window are drawn disabled. Disabling a
// window (CWnd::EnableWindow(false)) only blocks its input and keeps its look; where the window
// waits on a question of another window, the user must see that it takes no clicks. The windows
// it owns keep their look and stay usable. Controls it greyed are enabled again at its end; those
// that were disabled before stay disabled. UI thread only.
#include <QPointer>
#include <QWidget>
#include <vector>

namespace ui {

class GreyedControls {
public:
    explicit GreyedControls(QWidget& window);
    ~GreyedControls();
    GreyedControls(const GreyedControls&) = delete;
    GreyedControls& operator=(const GreyedControls&) = delete;

private:
    std::vector<QPointer<QWidget>> greyed_;
};

}  // namespace ui
