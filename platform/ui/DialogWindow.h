#pragma once
// CDialogWindow: a window built from a dialog template, run modally (DoModal) or modeless
// (Create). Derived windows override OnInitDialog, DoDataExchange, OnOK and OnCancel and register
// their handlers in the constructor or in OnInitDialog.
//
// Keyboard and close box as in dialogs of the design: Esc and the close box send the command
// IDCANCEL (unless a disabled control 2 exists), Enter presses the focused push button or else
// the default button, or sends IDOK when there is none. IDOK and IDCANCEL without a registered
// handler run OnOK and OnCancel.
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

class QEventLoop;

class CDialogWindow : public CWnd {
public:
    // The template must outlive the window (templates are static data). parent is the owner
    // for DoModal; null means the default owner (main window, else the active window).
    explicit CDialogWindow(const ui::DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
    ~CDialogWindow() override;

    // Runs the dialog modally and returns the value given to EndDialog. The owner is disabled
    // meanwhile; the window is destroyed before DoModal returns.
    int DoModal();
    // Creates the window modeless with that owner (null: the default owner): builds the
    // controls, runs OnInitDialog, shows the window when the template says so.
    bool Create(CWnd* parent = nullptr);
    bool IsCreated() const { return created_; }
    // Ends a modal run with result; a modeless window is only hidden.
    void EndDialog(int result);

    // Runs DoDataExchange: false loads the controls from the members, true reads them back and
    // validates. Returns false when a value was refused.
    bool UpdateData(bool saveAndValidate = true);

    const ui::DialogTemplate& Template() const { return template_; }
    // Client size of the template in pixels.
    QSize TemplateClientSize() const;

protected:
    // Default: loads the controls (UpdateData(false)); returns true.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(ui::DataExchange& /*dx*/) {}
    // Default: UpdateData(true), then EndDialog(IDOK) when it succeeded.
    virtual void OnOK();
    // Default: EndDialog(IDCANCEL).
    virtual void OnCancel();

    void OnClose() override;
    bool OnUnhandledCommand(int id, ui::Notify code) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // A new title (the template's, the language's, the creator's): the window is widened to
    // show it whole in its title bar (ui::FitWidthToTitle).
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildWindow(QWidget* owner, bool modal);
    void PressEnter();
    bool CancelAllowed() const;

    const ui::DialogTemplate& template_;
    QPointer<CWnd> parent_;
    QEventLoop* modalLoop_ = nullptr;
    int modalResult_ = -1;
    bool endRequested_ = false;
    bool created_ = false;
};
