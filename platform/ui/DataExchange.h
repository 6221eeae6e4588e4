#pragma once
// Data exchange between a window's members and its controls. DoDataExchange lists one call per
// member; UpdateData(false) runs it to load the controls, UpdateData(true) to read them back
// and validate. A failed read or validation shows the standard message, puts the focus on the
// control and makes UpdateData return false.
#include <string>

class CWnd;
class QWidget;

namespace ui {

class DataExchange {
public:
    DataExchange(CWnd& window, bool saveAndValidate) : window(window), saveAndValidate(saveAndValidate) {}
    CWnd& window;
    const bool saveAndValidate;  // true: controls -> members

    // The control id; asserts that it exists. Remembered as the control a failure focuses.
    QWidget* PrepareCtrl(int id);
    // Focuses the last prepared control and ends the exchange (UpdateData returns false).
    [[noreturn]] void Fail();
    QWidget* LastControl() const { return last_; }

private:
    QWidget* last_ = nullptr;
};

// Thrown by DataExchange::Fail, caught by UpdateData.
struct DataExchangeFailure {};

// Window text of any control (UTF-8).
void ExchangeText(DataExchange& dx, int id, std::string& value);
// A whole number in an edit; text that is not one fails with "Please enter an integer.".
void ExchangeText(DataExchange& dx, int id, int& value);
// Check state: 0 clear, 1 ticked, 2 indeterminate.
void ExchangeCheck(DataExchange& dx, int id, int& value);
// Selected item of a combo box or list box; -1 for none (an index outside the list selects
// nothing).
void ExchangeComboIndex(DataExchange& dx, int id, int& index);
void ExchangeListIndex(DataExchange& dx, int id, int& index);
// On reading back: more than maxChars characters fail with "Enter no more than N characters.";
// on loading the edit is limited to maxChars. Call right after the ExchangeText of the value.
void ValidateMaxChars(DataExchange& dx, const std::string& value, int maxChars);
// As ValidateMaxChars, and also at most maxBytes bytes of UTF-8, the size a file field stores: the
// edit refuses typing beyond either limit, so what the user typed is what is saved.
void ValidateMaxCharsAndBytes(DataExchange& dx, const std::string& value, int maxChars, std::size_t maxBytes);

// A number in an edit, shown with six significant digits ("9", "-20.5"); text that is not a
// finite number fails with "Please enter a number.".
void ExchangeText(DataExchange& dx, int id, float& value);
// On reading back: a value outside [minValue, maxValue] fails with "Please enter a number
// between MIN and MAX." (for ints "an integer"). Call right after the ExchangeText of the value.
void ValidateMinMax(DataExchange& dx, float value, float minValue, float maxValue);
void ValidateMinMax(DataExchange& dx, int value, int minValue, int maxValue);

// Binds a member pointer to control id (on loading; the type must match).
template <class T>
void BindControl(DataExchange& dx, int id, T*& member)
{
    if (!dx.saveAndValidate)
        member = dynamic_cast<T*>(dx.PrepareCtrl(id));
}

}  // namespace ui
