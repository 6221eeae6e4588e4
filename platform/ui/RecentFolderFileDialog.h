#pragma once
// The program's file dialog: Qt's own (non-native) file dialog with one row added below its
// controls, "Recent folders:" and a drop-down list of folders; picking one moves the dialog
// into that folder and keeps it open. The list itself and the recording of chosen folders
// belong to the caller (core's CXDlg2); this file only shows.
#include "platform/ui/WinDefs.h"

#include <QFileDialog>
#include <QStringList>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace ui {

struct FileDialogRequest {
    bool openDialog = true;
    std::string defaultExtension;  // without the dot; a saved name gets it unless it ends in its type's
    std::string fileName;          // proposed file name
    unsigned flags = 0;            // OFN_* flags
    std::string filter;            // "WAV files (*.wav)|*.wav|All files|*.*||"
    std::string initialFolder;
    std::string title;             // empty: Qt's "Open" / "Save As"
    int filterIndex = 1;           // 1-based entry of filter
    std::vector<std::string> recentFolders;  // newest first
    QWidget* owner = nullptr;
};

struct FileDialogAnswer {
    int result = IDCANCEL;           // IDOK when the user accepted a file
    std::vector<std::string> paths;  // chosen files, absolute; several with OFN_ALLOWMULTISELECT
    int filterIndex = 1;             // 1-based entry of the filter in use
};

// Qt name filters from the "|"-separated form (description|patterns pairs, patterns joined
// by ';'). A description that already ends in its own "(patterns)" is kept as it is.
QStringList NameFiltersFromPipes(const std::string& filter);

// The name a save dialog gives its file: name as it stands when it ends in an extension of the
// file's type (one of the filter's "*.ext" patterns or defaultExtension, in any case), else with
// "." and defaultExtension appended, so that a name holding a dot elsewhere ("Card 16-bit,
// 44.1 kHz") still gets it. No default extension: name as it stands.
std::string NameWithTypeExtension(const std::string& name, const std::string& filter,
                                  const std::string& defaultExtension);

class RecentFolderFileDialog : public QFileDialog {
public:
    static constexpr int kLabelId = 1001;
    static constexpr int kComboId = 1004;

    RecentFolderFileDialog(const FileDialogRequest& request, QWidget* parent);
    QComboBox* RecentFolders() const { return combo_; }
    QLabel* RecentFoldersLabel() const { return label_; }
    // What picking entry index of the list does: the dialog moves into that folder, the
    // file-name field is left empty, the dialog stays open.
    void ChooseRecentFolder(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // A save first gives the typed name its type's extension (NameWithTypeExtension), so that the
    // question whether to replace a file asks about the file that is then written.
    void accept() override;

private:
    void PlaceRow();
    std::string typeFilter_;
    std::string defaultExtension_;
    QWidget* row_ = nullptr;  // space reserved in the dialog's grid
    QLabel* label_ = nullptr;
    QComboBox* combo_ = nullptr;
};

// Shows the dialog modally over request.owner and returns what the user chose.
FileDialogAnswer RunFileDialog(const FileDialogRequest& request);

}  // namespace ui
