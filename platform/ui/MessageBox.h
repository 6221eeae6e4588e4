#pragma once
// Message boxes with the classic flags (ui::MB_*) and results (ui::IDOK ...), shown modally
// over their owner as the system shows them: the owner is disabled meanwhile, the windows it
// owns stay usable. A hook replaces the boxes in tests so that no test waits on a modal box.
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace ui {

struct MessageBoxCall {
    std::string text;
    std::string caption;
    unsigned flags = 0;
    QPointer<QWidget> owner;  // the owner the box had (null: none)
};

// Answers boxes instead of showing them; null shows real boxes again.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Shows a box owned by owner (may be null) and returns the pressed button: IDOK, IDCANCEL,
// IDYES or IDNO. Buttons from the low nibble of flags (MB_OK, MB_OKCANCEL, MB_YESNOCANCEL,
// MB_YESNO), icon from the next (error, question, warning, information), default button from
// MB_DEFBUTTON2/3. Esc gives IDCANCEL when there is a Cancel button, IDOK for MB_OK, else
// nothing.
int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags);

// The program's report routine: a box owned by the default owner (the registered main window,
// else the active window). With neither, nothing is shown and 0 is returned.
int ReportMessage(const char* text, const char* caption, unsigned flags);

// The button a box answers with when the user only presses Enter.
int DefaultAnswer(unsigned flags);

// For tests: while alive, boxes are not shown but answered from a queue (then with their default
// button) and recorded.
class ScriptedMessageBoxes {
public:
    explicit ScriptedMessageBoxes(std::vector<int> answers = {});
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;
    void Push(int answer) { answers_.push_back(answer); }
    const std::vector<MessageBoxCall>& Calls() const { return calls_; }

private:
    std::vector<int> answers_;
    std::vector<MessageBoxCall> calls_;
};

}  // namespace ui
