#pragma once
// What every writer that replaces a user's file shares: the names of its temporary files and
// folders, the flushes that make a rename survive a power cut, and the removal of what a killed
// save left behind. Any thread.
#include <string>
#include <sys/types.h>

// A new "<folder>/.quon6-<pid>-<serial>.tmp", both numbers as eight hex digits, the serial counted
// per process: hidden, beside the file it will replace so the rename stays on one file system,
// and 28 bytes long whatever the target's name. folder is empty for the current folder, else it
// ends with '/'. The caller creates it exclusively and takes another name when it exists.
std::string TemporaryFileName(const std::string& folder);

// A new "<folder>/.graphs.<pid>-<serial>.tmp" (numbers as above): a hidden folder new files are
// written to before they move into folder. folder has no trailing '/'.
std::string StagingFolderName(const std::string& folder);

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
// folders named "<pid>-<serial>" in decimal by earlier versions) whose process is gone or is
// another program: what a save killed before it ended left there. Files of a live
// process of this program (this one, another window's, a fork) are never touched, nor anything
// whose process cannot be told.
void RemoveDeadSaveLeftovers(const std::string& folder);

// True when pid is a live process running this program (the same executable name), or when that
// cannot be told.
bool IsLiveProcessOfThisProgram(pid_t pid);
