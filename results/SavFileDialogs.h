#pragma once
// The header texts of a results file: entered before a slot is saved ("Saving test results")
// and shown before a file is loaded ("Load test results?"). Modal, built on the caller's stack,
// owned by the window that asks (null: the program's main or active window), read after DoModal.
#include <string>

#include "platform/ui/DialogWindow.h"

constexpr int kSavTextMaxChars = 49;

class CSavedSAVFileDlg : public CDialogWindow {
public:
    explicit CSavedSAVFileDlg(CWnd* parent = nullptr);
    static const ui::DialogTemplate& Template1355();

    // Each at most 49 characters on OK; a longer text keeps the dialog open with the standard
    // message.
    std::string deviceName = "My sound card";
    std::string conditions = "? Hz, ? bits";
    std::string comments;  // several lines: Enter starts a new one

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};

// The three texts read-only; the file is loaded only after OK.
class COpenedSAVFileDlg : public CDialogWindow {
public:
    explicit COpenedSAVFileDlg(CWnd* parent = nullptr);
    static const ui::DialogTemplate& Template153();

    std::string comments;
    std::string deviceName;
    std::string conditions;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};

// Makes the results-file reader show COpenedSAVFileDlg before it loads a file (the results window
// does this when it is created).
void InstallSavHeaderDialog();
