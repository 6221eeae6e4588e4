#pragma once
// Shared pieces of the results-window tests: a script that answers modal dialogs and popup menus
// as they appear, measured results from the real tests, and the English language texts.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/thd/TestDataTHD.h"

class CResultsDlg;

namespace resultstest {

// Answers the windows that open while a modal loop runs, in order: each step waits for a
// visible top-level window of its type that it has not answered yet and acts on it. A dialog
// nobody expects is cancelled after a second and counted, so that a test fails instead of
// hanging.
class DialogScript {
public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    template <class W>
    DialogScript& Then(std::function<void(W&)> act)
    {
        steps_.push_back(Step{[](QWidget* w) { return dynamic_cast<W*>(w) != nullptr; },
                              [act = std::move(act)](QWidget* w) { act(*dynamic_cast<W*>(w)); }});
        return *this;
    }
    bool Done() const { return steps_.empty(); }
    int Unexpected() const { return unexpected_; }
    // Type names of the windows this script answered, in order.
    const std::vector<std::string>& Answered() const { return answered_; }

private:
    struct Step {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };
    void Poll();
    bool Handled(QWidget* w) const;

    QTimer timer_;
    std::vector<Step> steps_;
    std::vector<QPointer<QWidget>> handled_;
    std::vector<std::string> answered_;
    QPointer<QWidget> stranger_;
    QElapsedTimer strangerSince_;
    int unexpected_ = 0;
};

// Presses the subtraction button of the results window and answers its two slot choices with
// the entries (rows of the list of filled slots) of the slot to be corrected and of the
// reference slot, each chooser checked by its caption.
void Subtract(CResultsDlg& window, int correctedEntry, int referenceEntry);

// Sends a key press and release to w, as typing does; text is what the key types.
void PressKey(QWidget* w, int key, const QString& text = {});
// Types each character of text into w.
void TypeText(QWidget* w, const QString& text);

// Chooses the action of a visible popup menu by its text and closes the menu with it.
void ChooseMenuItem(QWidget& menu, const char* text);

// Writes a picture of the window under the build's screenshots folder.
void SaveScreenshot(QWidget& window, const char* name);

// Loads resources/Language/<name>.lng into the language texts.
void LoadLanguageFile(const char* name);
inline void LoadEnglish() { LoadLanguageFile("English"); }

// Results measured by the real tests through the simulated device: a THD result with a second
// harmonic of the given percentage, and a frequency-response result through a peaking filter of
// the given gain at 1 kHz (0: a flat chain). Each call returns a fresh object.
std::unique_ptr<TestDataTHD> MeasureThd(int rate, int formatCode, double secondHarmonicPercent);
std::unique_ptr<TestDataFR> MeasureFr(int rate, int formatCode, double peakDb);

}  // namespace resultstest
