#pragma once
// CXDlg2: the file chooser every open and save goes through. It is the platform's file dialog
// with an added drop-down list "Recent folders:" of up to eight folders in which files were
// chosen before; the list lives in the profile section "MRU folders" as "Dir1" (newest) to
// "Dir8", each a folder ending in a separator. Callers construct it on their stack, set the
// initial folder, run DoModal and read the chosen path after a result of 1.
//
// The dialog itself is shown by a backend the UI installs at start-up (tests install a scripted
// one); this class holds the recent-folder rules. UI thread only.
#include "core/Window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// File-dialog flags (the values of the classic dialog).
constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x2;
constexpr std::uint32_t OFN_HIDEREADONLY = 0x4;
constexpr std::uint32_t OFN_ALLOWMULTISELECT = 0x200;
constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x800;
constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;
constexpr std::uint32_t OFN_EXPLORER = 0x80000;

// What the backend is asked to show.
struct FileChooserRequest {
    bool openDialog = true;
    std::string defaultExtension;  // without the dot
    std::string fileName;          // proposed name
    std::uint32_t flags = 0;       // OFN_* (OFN_EXPLORER always set)
    std::string filter;            // "WAV files (*.wav)|*.wav||"
    std::string initialFolder;
    std::string title;
    int filterIndex = 1;           // 1-based
    std::vector<std::string> recentFolders;  // the "Recent folders:" list, newest first
    CWnd* owner = nullptr;
};

// What the user did: result 1 (OK) with the chosen paths, or 2 (cancelled).
struct FileChooserAnswer {
    int result = 2;
    std::vector<std::string> paths;  // absolute; the first one is "the" path
    int filterIndex = 1;
};

using FileChooserBackend = std::function<FileChooserAnswer(const FileChooserRequest&)>;
// Installed by the UI (and tests); null: DoModal returns 2 at once.
void SetFileChooserBackend(FileChooserBackend backend);

// The folder part of a path, cut at the last '/' or '\': a root keeps its separator ("/", and
// for backslash paths a separator at index 0 to 2, as in "C:\"; also "C:/"), any other folder
// comes without it. No separator: empty.
std::string GetDirectoryOfPath(const std::string& path);

class CXDlg2 {
public:
    static constexpr const char* kMruSection = "MRU folders";
    static constexpr int kMruCount = 8;

    // filter uses the "|"-separated form; parent is the owner (may be null).
    CXDlg2(bool openDialog, const char* defaultExtension, const char* fileName, std::uint32_t flags,
           const char* filter, CWnd* parent);
    virtual ~CXDlg2();
    CXDlg2(const CXDlg2&) = delete;
    CXDlg2& operator=(const CXDlg2&) = delete;

    void SetInitialFolder(const std::string& folder) { initialFolder_ = folder; }
    void SetTitle(const std::string& title) { title_ = title; }
    void SetFilterIndex(int index) { filterIndex_ = index; }

    // Shows the dialog (recent folders loaded from the profile first) and returns 1 when the
    // user accepted a file, whose folder then goes to the front of the recent folders; else 2.
    virtual int DoModal();

    // The chosen file (the first one with multiple selection); empty before an accepted run.
    std::string GetPathName() const;
    const std::vector<std::string>& GetPathNames() const { return paths_; }
    // Name and extension (without the dot) of the chosen file.
    std::string GetFileName() const;
    std::string GetFileExt() const;
    int GetFilterIndex() const { return filterIndex_; }
    std::uint32_t Flags() const { return flags_; }
    bool IsMultiSelect() const { return multiSelect_; }

    // The recent-folder list as the dialog shows it, and its selected entry (-1: none).
    const std::vector<std::string>& RecentFolders() const { return recent_; }
    int RecentSelection() const { return recentSelection_; }

    // Reads "Dir1" to "Dir8" of the profile; non-empty values form the list; the first is
    // selected.
    void LoadMru();
    // The folder goes to the front: an equal entry (compared case-sensitively) leaves the list,
    // the remaining entries (at most seven) move down one place, the folder becomes "Dir1".
    void AddToMru(const std::string& folder);
    // The user accepted paths_: records the folder of the (first) chosen file. Returns 0 (the
    // name is accepted).
    virtual int OnFileNameOK();

private:
    bool openDialog_;
    std::string defaultExtension_;
    std::string fileName_;
    std::uint32_t flags_;
    std::string filter_;
    CWnd* parent_;
    std::string initialFolder_;
    std::string title_;
    int filterIndex_ = 1;
    bool multiSelect_ = false;
    std::vector<std::string> paths_;
    std::vector<std::string> recent_;
    int recentSelection_ = -1;
};
