/*
 * Runs the file dialog through an installed backend function and keeps the recent folders in the
 * profile. DoModal loads the list, packs the dialog's settings into a request and, on an accepted
 * answer, stores the paths before OnFileNameOK records the folder through AddToMru. AddToMru
 * renumbers the list in memory, so LoadMru must have run before it. One backend serves all
 * dialogs.
 */
#include "core/FileChooser.h"

#include "platform/profile/Profile.h"

#include <algorithm>
#include <utility>

namespace {
FileChooserBackend& Backend()
{
    static FileChooserBackend backend;
    return backend;
}

std::string DirKey(int n) { return "Dir" + std::to_string(n); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

void SetFileChooserBackend(FileChooserBackend backend) { Backend() = std::move(backend); }

std::string GetDirectoryOfPath(const std::string& path)
{
    const std::size_t i = path.find_last_of("/\\");
    if (i == std::string::npos)
        return {};
    // "C:\x.wav" is cut at index 2 and gives "C:\", while "/a/x.wav", also cut at 2, gives "/a"
    // because its second character is not a colon.
    const bool root = i == 0 || (path[i] == '\\' && i <= 2) || (i == 2 && path[1] == ':');
    return path.substr(0, root ? i + 1 : i);
}

CXDlg2::CXDlg2(bool openDialog, const char* defaultExtension, const char* fileName, std::uint32_t flags,
               const char* filter, CWnd* parent)
    : openDialog_(openDialog),
      defaultExtension_(defaultExtension ? defaultExtension : ""),
      fileName_(fileName ? fileName : ""),
      flags_(flags | OFN_EXPLORER),
      filter_(filter ? filter : ""),
      parent_(parent)
{
}

CXDlg2::~CXDlg2() = default;

int CXDlg2::DoModal()
{
    multiSelect_ = (flags_ & OFN_ALLOWMULTISELECT) != 0;
    // Cleared first, so a cancelled run does not leave the paths of an earlier one.
    paths_.clear();
    LoadMru();
    if (!Backend())
        return 2;
    FileChooserRequest request;
    request.openDialog = openDialog_;
    request.defaultExtension = defaultExtension_;
    request.fileName = fileName_;
    request.flags = flags_;
    request.filter = filter_;
    request.initialFolder = initialFolder_;
    request.title = title_;
    request.filterIndex = filterIndex_;
    request.recentFolders = recent_;
    request.owner = parent_;
    // A copy, so replacing the backend while the dialog is open does not destroy the function
    // being run.
    const FileChooserBackend backend = Backend();
    const FileChooserAnswer answer = backend(request);
    // Taken over even when the user cancelled.
    filterIndex_ = answer.filterIndex;
    if (answer.result != 1 || answer.paths.empty())
        return 2;
    paths_ = answer.paths;
    OnFileNameOK();
    return 1;
}

std::string CXDlg2::GetPathName() const { return paths_.empty() ? std::string() : paths_.front(); }

std::string CXDlg2::GetFileName() const
{
    const std::string path = GetPathName();
    const std::size_t i = path.find_last_of("/\\");
    return i == std::string::npos ? path : path.substr(i + 1);
}

std::string CXDlg2::GetFileExt() const
{
    // Starting from the bare name keeps a dot in a folder name from being taken for the extension;
    // "take.1.wav" gives "wav".
    const std::string name = GetFileName();
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

void CXDlg2::LoadMru()
{
    recent_.clear();
    for (int n = 1; n <= kMruCount; ++n) {
        // Empty slots are skipped and the list closes up: with only Dir1 and Dir3 set, they become
        // entries 0 and 1.
        std::string folder = GetProfileString(kMruSection, DirKey(n), "");
        if (!folder.empty())
            recent_.push_back(std::move(folder));
    }
    recentSelection_ = recent_.empty() ? -1 : 0;
}

void CXDlg2::AddToMru(const std::string& folder)
{
    const auto same = std::find(recent_.begin(), recent_.end(), folder);
    if (same != recent_.end())
        recent_.erase(same);
    // With eight stored folders and a new one, kept is 7: entries 0 to 6 go to Dir2 to Dir8 and
    // the oldest drops out. A folder chosen again was erased above, so the other seven all stay.
    const int kept = std::min(static_cast<int>(recent_.size()), kMruCount - 1);
    ProfileWriteBatch batch;
    for (int k = kept - 1; k >= 0; --k) {
        if (!recent_[k].empty())
            WriteProfileString(kMruSection, DirKey(k + 2), recent_[k]);
    }
    if (!folder.empty()) {
        // Only the profile receives the folder; recent_ shows it after the next LoadMru.
        WriteProfileString(kMruSection, DirKey(1), folder);
        recentSelection_ = recent_.empty() ? -1 : 0;
    }
}

int CXDlg2::OnFileNameOK()
{
    const std::string path = GetPathName();
    std::string folder = GetDirectoryOfPath(path);
    // The stored folder ends in a separator, the one its path uses.
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += path[path.find_last_of("/\\")];
    // "C:\Audio\x.wav" is recorded as "C:\Audio\"; the root "C:\" already ends in a separator and
    // gets no second one.
    AddToMru(folder);
    return 0;
}
