/*
 * Turns the flag word into buttons, icon and default button, shows the box in a local event loop
 * and turns the clicked button back into its id. A call first looks for a hook; when one is set it
 * answers and no box is made. The scripted answers are such a hook, and they share the button
 * tables with the real box, so their default answer is the button that Enter would press there.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/TextFit.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/UiState.h"
#include "platform/ui/UiText.h"
#include "platform/ui/WinDefs.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {
MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int id;
};

// The order counts: DefaultIndex counts along this list, ShowBox pairs its buttons with it by
// index, and the last entry is the answer of a box closed without a button when Esc is blocked.
std::vector<ButtonSpec> ButtonsFor(unsigned flags)
{
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconFor(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

std::size_t DefaultIndex(unsigned flags, std::size_t count)
{
    // The third button is tested first. A default beyond the last button falls back to the first:
    // MB_YESNO with MB_DEFBUTTON3 wants index 2 of 2 buttons and gets 0, Yes.
    const std::size_t wanted = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    return wanted < count ? wanted : 0;
}

// Esc does nothing in boxes that have neither Cancel nor only OK.
class SwallowEscape : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        return e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape;
    }
};

// A short text makes a narrow box, and the desktop cuts its title ("Information" to "In...n"): a
// row of the box's own layout holds it at the width its title bar needs (the box sets its size
// from its layout each time it is shown).
void KeepTitleWhole(QMessageBox& box)
{
    // Needs the title to be set already, since the width is measured from it.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    const QMargins margins = grid->contentsMargins();
    // The margins lie outside the row but count towards the box: a title bar of 200 with margins
    // of 11 on each side needs a row of 178.
    const int width = TitleBarWidth(box.windowTitle()) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int ShowBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags)
{
    const std::vector<ButtonSpec> specs = ButtonsFor(flags);
    // The owner deletes its children, the box among them, and may itself go while the loop runs;
    // the guarded pointer then turns null.
    QPointer<QMessageBox> box = new QMessageBox(owner);
    box->setFont(DialogFont());
    box->setWindowTitle(ToQt(caption));
    box->setText(ToQt(text));
    // Keeps markup in the text, such as a "<b>" in a file name, from being interpreted.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(IconFor(flags));
    std::vector<QAbstractButton*> buttons;
    for (const ButtonSpec& s : specs)
        buttons.push_back(box->addButton(s.button));
    box->setDefaultButton(static_cast<QPushButton*>(buttons[DefaultIndex(flags, buttons.size())]));
    bool escapeAllowed = true;
    if (QAbstractButton* cancel = box->button(QMessageBox::Cancel))
        box->setEscapeButton(cancel);
    else if ((flags & 0x0F) == MB_OK)
        box->setEscapeButton(buttons[0]);
    else
        escapeAllowed = false;
    // The filter is a child of the box and is deleted with it.
    if (!escapeAllowed)
        box->installEventFilter(new SwallowEscape(box));
    KeepTitleWhole(*box);

    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    // Without this second connection the loop would go on waiting for a box that was destroyed
    // before it finished.
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    RunModal(box, owner, loop);
    // Stays the answer when the box was destroyed during the loop.
    int result = IDCANCEL;
    if (box) {
        QAbstractButton* clicked = box->clickedButton();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i] == clicked)
                result = specs[i].id;
        }
        // With MB_YESNO this gives IDNO.
        if (!clicked && !escapeAllowed)
            result = specs.back().id;
        delete box.data();
    }
    return result;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

int DefaultAnswer(unsigned flags)
{
    const std::vector<ButtonSpec> specs = ButtonsFor(flags);
    return specs[DefaultIndex(flags, specs.size())].id;
}

int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags)
{
    if (Hook()) {
        // Calls a copy, so that a hook may replace or remove itself while it runs.
        MessageBoxHook hook = Hook();
        return hook(MessageBoxCall{text, caption, flags, owner});
    }
    return ShowBox(owner, text, caption, flags);
}

int ReportMessage(const char* text, const char* caption, unsigned flags)
{
    QWidget* owner = DefaultOwner();
    if (!owner)
        return 0;
    // A std::string must not be built from a null pointer.
    return MessageBox(owner, text ? text : "", caption ? caption : "", flags);
}

ScriptedMessageBoxes::ScriptedMessageBoxes(std::vector<int> answers) : answers_(std::move(answers))
{
    // The hook holds this object's address, so the destructor has to remove it. With answers
    // {IDYES, IDNO} the first two boxes get these in turn and the third its default button.
    SetMessageBoxHook([this](const MessageBoxCall& call) {
        calls_.push_back(call);
        if (answers_.empty())
            return DefaultAnswer(call.flags);
        const int answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    });
}

// Leaves no hook at all instead of restoring an earlier one, so two of these must not overlap.
ScriptedMessageBoxes::~ScriptedMessageBoxes() { SetMessageBoxHook(nullptr); }

}  // namespace ui
