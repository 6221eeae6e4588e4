#pragma once
// The record a save keeps in its staging folder (FileReplace.h) while it moves files from there
// into the folder around it, one rename each, before one last rename elsewhere, the commit (a
// report's page), completes it. Files that refer to one another (a page and its graphs) cannot
// all change by one rename: a save killed between its moves leaves the earlier commit file beside
// some new files. The clean-up that finds its staging folder (RemoveDeadSaveLeftovers) then puts
// back what the moves replaced, unless the commit was made, so the folder again holds what the
// commit file in place refers to. Any thread.
#include <string>
#include <sys/types.h>
#include <vector>

// Which file a descriptor or path is, across renames.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};
// The identity of an open file or of what a path names (a link itself, not followed); false when
// it cannot be had.
bool IdentityOf(int fd, FileIdentity& identity);
bool IdentityOf(const std::string& path, FileIdentity& identity);

struct StagedMove {
    std::string name;        // file name, the same in the staging folder and in the folder
    FileIdentity moved;      // the file that is moved in
    bool keptEarlier = false;  // the file it replaces stays in the staging folder as KeptName(name)
};

// The name under which the staging folder keeps the earlier file of that name: hidden, so that it
// is never taken for a file to move.
std::string KeptName(const std::string& name);

// Writes the record of moves into staging, flushed to the disk with the folder, before the first
// of them is made. commitPath is where the commit file will be renamed to, commitFile that file
// (it keeps its identity through the rename). False when it cannot be written whole.
bool WriteStagedMoves(const std::string& staging, const std::string& commitPath, const FileIdentity& commitFile,
                      const std::vector<StagedMove>& moves);

// For the staging folder of a save no one holds any more, inside folder: when it records moves
// and the commit file is not at its path, undoes every move made, the last first: a moved file
// still in place is replaced by the earlier file kept, or removed when there was none. A record
// that is missing, cut short or malformed means that no move was made. False when a move could
// not be undone: the staging folder, which holds the earlier file, must then stay.
bool UndoStagedMoves(const std::string& staging, const std::string& folder);
