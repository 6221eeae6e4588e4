#include "results/ReportFiles.h"

#include "platform/sys/FileReplace.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Creates the hidden folder (StagingFolderName) inside folder; empty when no new folder can be
// made. Inside the graph folder, the graphs move into place by rename even when that folder is a
// link to another file system.
std::string MakeHiddenFolder(const std::string& folder)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = StagingFolderName(folder);
        if (::mkdir(path.c_str(), 0777) == 0)
            return path;
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Keeps what is at target under the name kept, leaving target in place: a second name for the
// same file where the file system has them, else a copy. False when neither can be made.
bool KeepEarlier(const std::string& target, const std::string& kept)
{
    if (::link(target.c_str(), kept.c_str()) == 0)
        return true;
    std::error_code error;
    return std::filesystem::copy_file(target, kept, error) && !error;
}

// The names of the files the writers put into the hidden folder (hidden names are the earlier
// files kept there while the report is committed); false when the folder cannot be read.
bool WrittenGraphs(const std::string& folder, std::vector<std::string>& names)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.')
            names.push_back(std::move(name));
    }
    return !error;
}

}  // namespace

bool ReportFiles::Open(const std::string& reportPath)
{
    Discard();
    if (!page_.Open(reportPath))
        return false;
    const ReportGraphFolder folder = GraphFolderOf(reportPath);
    folder_ = folder.path;
    staged_ = {std::string(), folder.name};
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0) {
        if (errno != ENOENT || ::mkdir(folder_.c_str(), 0777) != 0)
            return true;
        madeFolder_ = true;
    } else if (!S_ISDIR(st.st_mode)) {
        return true;
    }
    RemoveDeadSaveLeftovers(folder_);
    staged_.path = MakeHiddenFolder(folder_);
    return true;
}

bool ReportFiles::Commit(const std::string& html)
{
    if (!page_.IsOpen())
        return false;
    if (!page_.Write(html.data(), html.size()) || !MoveGraphsIn() || !page_.Commit()) {
        Discard();
        return false;
    }
    // The graph folder now belongs to the report; the hidden folder holds only earlier files.
    moves_.clear();
    madeFolder_ = false;
    Discard();
    return true;
}

bool ReportFiles::MoveGraphsIn()
{
    std::vector<std::string> names;
    if (staged_.path.empty())
        return true;
    if (!WrittenGraphs(staged_.path, names))
        return false;
    // Each graph replaces an earlier one by one rename over it, so that the folder holds one of
    // them, whole, whenever the program stops; the earlier one is kept aside until the report is
    // committed, to be put back when the page fails.
    for (const std::string& name : names) {
        const std::string target = folder_ + "/" + name;
        struct stat st {};
        std::string kept;
        if (::lstat(target.c_str(), &st) == 0) {
            kept = staged_.path + "/." + name;
            if (!KeepEarlier(target, kept))
                return false;
        }
        const std::string graph = staged_.path + "/" + name;
        if (std::rename(graph.c_str(), target.c_str()) != 0) {
            if (!kept.empty())
                ::unlink(kept.c_str());
            return false;
        }
        moves_.push_back({target, kept});
    }
    SyncFolder(folder_);
    return true;
}

void ReportFiles::MoveBack()
{
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
        if (it->kept.empty())
            ::unlink(it->target.c_str());
        else
            std::rename(it->kept.c_str(), it->target.c_str());
    }
    moves_.clear();
}

void ReportFiles::Discard()
{
    page_.Discard();
    MoveBack();
    if (!staged_.path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(staged_.path, ignored);
    }
    if (madeFolder_)
        ::rmdir(folder_.c_str());
    madeFolder_ = false;
    staged_ = {};
    folder_.clear();
}
