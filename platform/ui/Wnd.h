#pragma once
// CWnd: the base of every window of the program (core/Window.h forward-declares it), over
// QWidget. It gives windows what the program's code expects of a window: an owner, enabling
// and showing, child controls addressed by id, handlers routed by control id and message id
// (the message map), per-window timers, paint and close hooks, and window messages that any
// thread may post.
//
// Ownership: a top-level window created with an owner is a Qt child of the owner's top-level
// widget with the Qt::Window flag, so it stays above its owner and is destroyed with it.
// Disabling a top-level window (EnableWindow(false)) blocks user input to that window and its
// controls only; windows it owns stay usable and controls keep their look.
//
// Threads: everything runs on the UI thread except PostMessage, which any thread may call while
// the window exists.
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WinDefs.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace ui {
// Control notifications that handlers are registered for.
enum class Notify {
    Clicked,        // a button (or check box) was clicked
    SelChange,      // the user chose another item of a combo box or list box
    EditChange,     // the user changed the text of an edit field
    DoubleClicked,  // a list item was double-clicked
};
}  // namespace ui

class CWnd : public QWidget {
public:
    explicit CWnd(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Window state. EnableWindow returns whether the window was disabled before.
    bool EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    // Shows, hides, minimises or restores (ui::SW_*); returns whether it was visible before.
    bool ShowWindow(int showCommand);
    // Destroys the window: its owned windows first, then OnDestroy, hiding, PostNcDestroy.
    // Returns false when it was destroyed already. The object itself lives on unless
    // PostNcDestroy deletes it.
    virtual bool DestroyWindow();
    bool IsWindowDestroyed() const { return destroyed_; }
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    // Paints the window now, even while the UI thread is busy and handles no messages.
    void RepaintNow();
    // For a top-level window just shown by work that keeps the UI thread busy: waits (at most a
    // fifth of a second) until the window system shows it, so that RepaintNow reaches the screen.
    // Runs short event-loop passes without user input and without notify messages.
    void WaitUntilShown();
    // Paints the window at the next pass of the event loop.
    void Invalidate();

    // Child controls by id (direct children only).
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* Item(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int value);
    void CheckDlgButton(int id, bool checked);
    bool IsDlgButtonChecked(int id) const;
    void EnableDlgItem(int id, bool enable);
    // Creates a control from a template entry (converted from dialog units, shifted by the
    // window's client origin) and routes its notifications here.
    QWidget* AddControl(const ui::ControlTemplate& entry);
    // Puts replacement in the place of control id: it takes over id, geometry, visibility,
    // enabled state, text and anchors; the old control is deleted. Returns replacement.
    QWidget* SubclassDlgItem(int id, QWidget* replacement);
    // Moves the corners of control id by the given shares of the window's growth from now on.
    void SetAnchor(int id, ui::Anchor topLeft, ui::Anchor bottomRight);
    // Top-left of the client area inside the widget (non-zero only where the window draws its
    // own frame).
    QPoint ClientOrigin() const { return clientOrigin_; }

    // The message map: handlers routed by control id and notification, or by message id.
    using CommandHandler = std::function<void()>;
    using ScrollHandler = std::function<void(int code, int position)>;
    using MessageHandler = std::function<ui::LResult(ui::WParam, ui::LParam)>;
    void OnCommand(int id, ui::Notify code, CommandHandler handler);
    void OnClicked(int id, CommandHandler handler) { OnCommand(id, ui::Notify::Clicked, std::move(handler)); }
    void OnSelChange(int id, CommandHandler handler) { OnCommand(id, ui::Notify::SelChange, std::move(handler)); }
    void OnEditChange(int id, CommandHandler handler) { OnCommand(id, ui::Notify::EditChange, std::move(handler)); }
    // code is one of ui::SB_*; position is the scroll bar's position for the request.
    void OnScroll(int id, ScrollHandler handler);
    void OnMessage(unsigned message, MessageHandler handler);
    // Routes a notification as if control id had sent it; false when nothing handled it.
    bool SendCommand(int id, ui::Notify code);
    // Handles a message at once; UI thread only. Unhandled messages go to DefWindowProc.
    ui::LResult SendMessage(unsigned message, ui::WParam wParam = 0, ui::LParam lParam = 0);
    // Queues a message for the UI thread's event loop; safe from any thread while the window
    // exists. Messages reaching a destroyed window are dropped.
    bool PostMessage(unsigned message, ui::WParam wParam = 0, ui::LParam lParam = 0);

    // Timers: one per id and window; SetTimer replaces a running timer of the same id.
    void SetTimer(int id, int periodMs);
    bool KillTimer(int id);
    // Period of the running timer id in ms, 0 when none runs.
    int TimerPeriod(int id) const;
    // Delivers one tick of timer id as the event loop would; false when it is not running.
    bool DispatchTimer(int id);

    // Sets the tooltip of every control whose id gives a non-empty text.
    void EnableToolTips(const std::function<std::string(int id)>& textForId);

protected:
    virtual void OnTimer(int /*id*/) {}
    virtual void OnPaint(QPainter& /*dc*/) {}
    virtual void OnSize(int /*cx*/, int /*cy*/) {}
    // The close box (or Alt+F4) on an enabled window; the default destroys the window.
    virtual void OnClose();
    virtual void OnDestroy() {}
    virtual void PostNcDestroy() {}
    // Notifications with no registered handler (id ranges, OK and Cancel of dialogs).
    virtual bool OnUnhandledCommand(int /*id*/, ui::Notify /*code*/) { return false; }
    virtual void OnContextMenu(QWidget* /*control*/, QPoint /*globalPos*/) {}
    virtual ui::LResult DefWindowProc(unsigned /*message*/, ui::WParam, ui::LParam) { return 0; }

    void SetClientOrigin(QPoint origin) { clientOrigin_ = origin; }
    // Connects a control's signals to the message map.
    void RouteControl(QWidget* control);

    // While one of these lives, text and selection changes made by the program raise no
    // EditChange or SelChange notification.
    class QuietNotifications {
    public:
        explicit QuietNotifications(CWnd& w) : w_(w) { ++w_.quiet_; }
        ~QuietNotifications() { --w_.quiet_; }
        QuietNotifications(const QuietNotifications&) = delete;
        QuietNotifications& operator=(const QuietNotifications&) = delete;

    private:
        CWnd& w_;
    };

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    friend bool IsInputBlocked(const QWidget* window);
    struct AnchorEntry {
        QPointer<QWidget> control;
        QRect base;
        QSize baseSize;
        ui::Anchor topLeft, bottomRight;
    };
    struct TimerSlot {
        int qtId = 0;
        int period = 0;
    };
    bool Dispatch(int id, ui::Notify code);
    void Scroll(QWidget* bar, int code);
    void StopAllTimers();

    bool inputDisabled_ = false;
    bool destroyed_ = false;
    int quiet_ = 0;
    QPoint clientOrigin_;
    std::map<std::pair<int, ui::Notify>, CommandHandler> commands_;
    std::map<int, ScrollHandler> scrolls_;
    std::map<unsigned, MessageHandler> messages_;
    std::map<int, TimerSlot> timers_;
    std::vector<AnchorEntry> anchors_;
};

// True when user input to this top-level widget is blocked (a disabled CWnd).
bool IsInputBlocked(const QWidget* window);
