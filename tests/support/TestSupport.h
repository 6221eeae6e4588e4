#pragma once
// Small helpers shared by every test executable.
#include <filesystem>
#include <string>

namespace testsupport {

// The repository's root folder (from QUON_SOURCE_DIR, set by CTest).
std::filesystem::path SourceDir();

// The folder that holds the program and its plug-ins (from QUON_BIN_DIR, set by CTest).
std::filesystem::path BinDir();

// A fresh, empty folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
