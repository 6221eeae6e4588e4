/*
 * Moves values between variables and controls, in the direction saveAndValidate gives. An exchange
 * function gets its control through PrepareCtrl, which also remembers it for the validators and
 * for Fail. A bad entry goes through Complain to Fail, which throws DataExchangeFailure;
 * CDialogWindow::UpdateData catches it. A validator therefore has to follow the exchange of its
 * own value, before another control is prepared.
 */
#include "platform/ui/DataExchange.h"

#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiText.h"
#include "platform/ui/Wnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QValidator>
#include <cassert>
#include <charconv>
#include <cmath>

namespace ui {

namespace {

// Refuses an edit whose text would take more than maxBytes bytes of UTF-8.
class Utf8ByteLimit final : public QValidator {
public:
    Utf8ByteLimit(std::size_t maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}
    // Invalid makes the line edit reject the keystroke or paste. With a limit of 4 bytes, two
    // letters of two bytes each are accepted and a third is refused.
    State validate(QString& input, int&) const override
    {
        return static_cast<std::size_t>(input.toUtf8().size()) <= maxBytes_ ? Acceptable : Invalid;
    }

private:
    std::size_t maxBytes_;
};

// Does not return, because Fail throws. Callers rely on this to skip the assignment that follows a
// failed check.
void Complain(DataExchange& dx, const std::string& text)
{
    MessageBox(&dx.window, text, FromQt(QCoreApplication::applicationName()), MB_OK | MB_ICONWARNING);
    dx.Fail();
}

// Number of characters (code points) of UTF-8 text.
int CharacterCount(const std::string& text)
{
    int n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted: the bytes 61 C3 A9 make 2
    // characters.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}
}  // namespace

QWidget* DataExchange::PrepareCtrl(int id)
{
    QWidget* w = window.GetDlgItem(id);
    assert(w && "data exchange with a control the window does not have");
    last_ = w;
    return w;
}

void DataExchange::Fail()
{
    if (last_) {
        last_->setFocus();
        // Selecting the whole entry lets the user type straight over it.
        if (auto* edit = qobject_cast<QLineEdit*>(last_))
            edit->selectAll();
    }
    throw DataExchangeFailure{};
}

void ExchangeText(DataExchange& dx, int id, std::string& value)
{
    QWidget* w = dx.PrepareCtrl(id);
    if (dx.saveAndValidate)
        value = FromQt(ControlText(w));
    else
        SetControlText(w, ToQt(value));
}

void ExchangeText(DataExchange& dx, int id, int& value)
{
    QWidget* w = dx.PrepareCtrl(id);
    if (!dx.saveAndValidate) {
        SetControlText(w, QString::number(value));
        return;
    }
    const std::string text = FromQt(ControlText(w).trimmed());
    // Parsed into a local, so value keeps its old number when the text is refused.
    int parsed = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars does not accept a leading plus sign, so "+12" is read from the 1 on.
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, parsed);
    // The end test refuses trailing characters, as in "12a", where parsing stops at the a; ec
    // reports text without digits and numbers too large for int.
    if (text.empty() || ec != std::errc() || end != last)
        Complain(dx, "Please enter an integer.");
    value = parsed;
}

void ExchangeCheck(DataExchange& dx, int id, int& value)
{
    auto* box = dynamic_cast<QCheckBox*>(dx.PrepareCtrl(id));
    assert(box);
    if (dx.saveAndValidate) {
        const Qt::CheckState s = box->checkState();
        value = s == Qt::Checked ? 1 : s == Qt::PartiallyChecked ? 2 : 0;
    } else {
        // The third state is switched on only when the loaded value needs it or the box has it
        // already; otherwise clicks could reach it.
        box->setTristate(value == 2 || box->isTristate());
        box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    }
}

void ExchangeComboIndex(DataExchange& dx, int id, int& index)
{
    auto* combo = dynamic_cast<QComboBox*>(dx.PrepareCtrl(id));
    assert(combo);
    if (dx.saveAndValidate)
        index = combo->currentIndex();
    else
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void ExchangeListIndex(DataExchange& dx, int id, int& index)
{
    auto* list = dynamic_cast<QListWidget*>(dx.PrepareCtrl(id));
    assert(list);
    if (dx.saveAndValidate) {
        QListWidgetItem* current = list->currentItem();
        // The current item is just the one with the keyboard position and may be unselected, so
        // both are tested.
        index = current && current->isSelected() ? list->row(current) : -1;
    } else if (index >= 0 && index < list->count()) {
        list->setCurrentRow(index);
    } else {
        list->setCurrentRow(-1);
        list->clearSelection();
    }
}

// setMaxLength also cuts text that is already loaded. It counts UTF-16 units while CharacterCount
// counts code points, so a character outside the basic plane uses two places in the edit but one
// here.
void ValidateMaxChars(DataExchange& dx, const std::string& value, int maxChars)
{
    if (!dx.saveAndValidate) {
        // The edit itself refuses longer input (the control last prepared is the edit).
        if (auto* edit = qobject_cast<QLineEdit*>(dx.LastControl()))
            edit->setMaxLength(maxChars);
        return;
    }
    if (CharacterCount(value) > maxChars)
        Complain(dx, "Enter no more than " + std::to_string(maxChars) + " characters.");
}

void ExchangeText(DataExchange& dx, int id, float& value)
{
    QWidget* w = dx.PrepareCtrl(id);
    if (!dx.saveAndValidate) {
        SetControlText(w, QString::number(static_cast<double>(value), 'g', 6));
        return;
    }
    bool ok = false;
    const double parsed = ControlText(w).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed) || std::fabs(parsed) > 3.4e38)
        Complain(dx, "Please enter a number.");
    value = static_cast<float>(parsed);
}

// Both ends are allowed. The exchange has stored the value by now, so a failure leaves the member
// out of range.
void ValidateMinMax(DataExchange& dx, float value, float minValue, float maxValue)
{
    if (dx.saveAndValidate && (value < minValue || value > maxValue))
        Complain(dx, "Please enter a number between " + FromQt(QString::number(static_cast<double>(minValue), 'g', 6)) +
                         " and " + FromQt(QString::number(static_cast<double>(maxValue), 'g', 6)) + ".");
}

void ValidateMinMax(DataExchange& dx, int value, int minValue, int maxValue)
{
    if (dx.saveAndValidate && (value < minValue || value > maxValue))
        Complain(dx, "Please enter an integer between " + std::to_string(minValue) + " and " +
                         std::to_string(maxValue) + ".");
}

void ValidateMaxCharsAndBytes(DataExchange& dx, const std::string& value, int maxChars, std::size_t maxBytes)
{
    ValidateMaxChars(dx, value, maxChars);
    if (!dx.saveAndValidate) {
        // The edit owns the validator. Controls other than a QLineEdit get none and depend on the
        // check when reading back.
        if (auto* edit = qobject_cast<QLineEdit*>(dx.LastControl()))
            edit->setValidator(new Utf8ByteLimit(maxBytes, edit));
        return;
    }
    // size() counts bytes: ten Cyrillic letters pass a limit of 10 characters but take 20 bytes.
    if (value.size() > maxBytes)
        Complain(dx, "Enter a shorter text: at most " + std::to_string(maxBytes) +
                         " bytes are stored (a Latin letter takes one, most other letters two or three).");
}

}  // namespace ui
