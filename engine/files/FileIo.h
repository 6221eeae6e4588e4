#pragma once
// Small POSIX file helpers for the engine's readers and writers of user files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/RegularFile.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/StagedMoves.h"

// Owns one file descriptor; closes it when destroyed.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release();
    // Closes the descriptor; false when close reported an error (data may not have been stored).
    bool Reset();

private:
    int fd_ = -1;
};

// OpenRegularFile (core/RegularFile.h) with the descriptor owned: invalid when the file cannot
// be opened or is not a regular file, which failure tells apart. Never waits on a pipe.
UniqueFd OpenRegularFileForReading(const char* path, std::uint64_t& fileSize, OpenFailure& failure);

// Reads up to n bytes at offset, retrying short reads; the count read (less than n only at the
// end of the file), or -1 on an error.
long long ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t n);

// A file that replaces its target only when complete: the bytes go to a new temporary file in the
// target's folder, which Commit flushes to the disk and renames over the target, then flushes the
// folder, so that after a power cut the target is the old file or the whole new one. Until then
// the target is untouched; a file never committed (a failed write, or destruction) is removed.
// Open first removes what saves killed earlier left in that folder (RemoveDeadSaveLeftovers); the
// temporary file is held (SaveHold) until it is renamed or removed. A target that is a symbolic
// link is followed (the file it points to is replaced, the link stays); a replaced file keeps its
// permission bits. A target that exists and is not a regular file (a folder, a pipe, a device)
// is refused at once and never opened, so a pipe without a reader cannot block the writer.
// The temporary file has a short name of fixed length, so any target name the folder accepts
// can be written.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile() { Discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file for target (discarding any earlier one). False when the
    // target is not a regular file or the folder cannot take a new file; Failure() tells which.
    bool Open(const std::string& target);
    bool IsOpen() const { return fd_.valid(); }
    // Why the last Open failed: kNotRegularFile for a folder, a pipe or a device, kNameTooLong
    // for a name longer than its folder takes, else kCannotOpen; kNone after a successful Open.
    OpenFailure Failure() const { return failure_; }
    // Appends n bytes; false on any error.
    bool Write(const void* data, std::size_t n);
    // Writes n bytes at offset; the append position is kept.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n);
    // Closes the temporary file and renames it over the target. False (and the temporary file
    // removed) when closing or renaming fails.
    bool Commit();
    // Closes and removes the temporary file, if any.
    void Discard();

    // The file that replaces the target (it keeps its identity through the rename), and the
    // target with links followed; while open only.
    bool Identity(FileIdentity& identity) const;
    const std::string& Target() const { return target_; }

private:
    SaveHold hold_;  // released after fd_ is closed and the file renamed or removed
    UniqueFd fd_;
    std::string target_;
    std::string temporary_;
    std::uint64_t position_ = 0;
    OpenFailure failure_ = OpenFailure::kNone;
};
