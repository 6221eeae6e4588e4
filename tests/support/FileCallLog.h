#pragma once
// Records the fsync and rename calls of the whole test program (they are replaced by versions of
// its own that record, then do the call), to check the order in which writers make a saved file
// durable, and lets a test act between renames. One log at a time; any thread.
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct FileCall {
    enum Kind { kSync, kRename } kind;
    std::string path;        // kSync: the file or folder synced (canonical); kRename: the old name
    std::string to;          // kRename: the new name (canonical folder, same last part)
    bool folder = false;     // kSync: path is a folder
    long long size = -1;     // kSync of a file: its size at the call
};

class FileCallLog {
public:
    FileCallLog();
    ~FileCallLog();
    FileCallLog(const FileCallLog&) = delete;
    FileCallLog& operator=(const FileCallLog&) = delete;

    std::vector<FileCall> Calls() const;

    // Runs before each rename, given its two names as passed; a non-zero result fails the rename
    // with that errno value instead of doing it.
    void BeforeRename(std::function<int(const std::string& from, const std::string& to)> hook);
    // Runs after each rename made (also one that failed), given its two names as passed.
    void AfterRename(std::function<void(const std::string& from, const std::string& to)> hook);
};

// The path with its folder made canonical (the last part kept as it is, also when it is gone).
std::string CanonicalPath(const std::string& path);

// Checks that calls replace target durably: a sync of the file renamed over target, holding
// size bytes, then that rename, then a sync of target's folder. Adds a failure naming what is
// missing.
void ExpectDurableReplace(const std::vector<FileCall>& calls, const std::string& target, long long size);

}  // namespace testsupport
