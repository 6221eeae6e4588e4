#pragma once
// What every writer that replaces a user's file shares: the names of its temporary files and
// folders, the hold a live save keeps on them, the flushes that make a rename survive a power
// cut, and the removal of what a killed save left behind. Any thread.
#include <string>
#include <sys/types.h>

// A new "<folder>/.quon6-<pid>-<serial>.tmp", both numbers as eight hex digits, the serial counted
// per process: hidden, beside the file it will replace so the rename stays on one file system,
// and 28 bytes long whatever the target's name. folder is empty for the current folder, else it
// ends with '/'. The numbers only make the name unique; whether a save is alive is told by its
// hold (SaveHold), never by the name.
std::string TemporaryFileName(const std::string& folder);

// A new "<folder>/.graphs.<pid>-<serial>.tmp" (numbers as above): a hidden folder new files are
// written to before they move into folder. folder has no trailing '/'.
std::string StagingFolderName(const std::string& folder);

// A live save's hold on its temporary file or staging folder, from just after it is made until it
// is renamed into place or removed: an exclusive flock(2) on a descriptor of its own, which the
// kernel drops when the process ends, however it ends. A file renamed into place may stay held
// until the hold is released; nothing but the clean-up asks. Move-only.
class SaveHold {
public:
    SaveHold() = default;
    ~SaveHold() { Release(); }
    SaveHold(SaveHold&& other) noexcept;
    SaveHold& operator=(SaveHold&& other) noexcept;
    SaveHold(const SaveHold&) = delete;
    SaveHold& operator=(const SaveHold&) = delete;

    // Takes the hold on what fd refers to, just made under path. False when a clean-up holds it
    // or has removed path meanwhile: the caller then gives that name up and makes another. On a
    // file system without locks the save goes on unheld (other saves cannot judge it there).
    bool Take(int fd, const std::string& path);
    void Release();

private:
    int fd_ = -1;
};

// Creates a new temporary file (TemporaryFileName) in folder with the permission bits mode and
// takes hold of it: the descriptor, open for writing (the caller closes it; the hold outlives
// it), or -1 with errno set when none can be made. name receives its path.
int CreateHeldTemporaryFile(const std::string& folder, mode_t mode, std::string& name, SaveHold& hold);

// Creates a new staging folder (StagingFolderName) inside folder and takes hold of it; its path,
// or empty when none can be made.
std::string CreateHeldStagingFolder(const std::string& folder, SaveHold& hold);

// Flushes a written file's data and size to the disk: called before the file is renamed over
// another, so that after a power cut the name holds the old file or the whole new one. False on
// an I/O error (the data may not be stored).
bool SyncFile(int fd);

// Flushes the entries of a folder (a rename into it); folder "" is the current folder. Failure
// only weakens durability, so it is not reported.
void SyncFolder(const std::string& folder);

// The folder part of a path, with its trailing '/' ("" for a bare name).
std::string FolderPartOf(const std::string& path);

// Removes from folder the temporary files and staging folders (names as above, and staging
// folders named "<pid>-<serial>" in decimal by earlier versions) that no live save holds: what a
// save killed before it ended left there. A staging folder that records moves into folder
// (StagedMoves.h) first has them undone when its save did not complete. Whatever a live save
// holds (this process's, another process's of any name) is never touched, nor anything that is
// not of the kind its name says, nor anything whose hold cannot be tested.
void RemoveDeadSaveLeftovers(const std::string& folder);
