#include "results/ReportFiles.h"

#include "platform/sys/FileReplace.h"
#include "platform/sys/StagedMoves.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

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
    // Inside the graph folder, the graphs move into place by rename even when that folder is a
    // link to another file system.
    staged_.path = CreateHeldStagingFolder(folder_, stagingHold_);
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
    // The earlier graphs are kept aside and every move is recorded before the first one, so that
    // whenever the program stops, the graph folder holds what the page in place links, or the
    // next save in it puts that back (StagedMoves.h).
    std::vector<StagedMove> moves;
    for (const std::string& name : names) {
        StagedMove move{name, {}, false};
        const std::string target = folder_ + "/" + name;
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) {
            if (!KeepEarlier(target, staged_.path + "/" + KeptName(name)))
                return false;
            move.keptEarlier = true;
        }
        if (!IdentityOf(staged_.path + "/" + name, move.moved))
            return false;
        moves.push_back(std::move(move));
    }
    FileIdentity page;
    if (!page_.Identity(page) || !WriteStagedMoves(staged_.path, page_.Target(), page, moves))
        return false;
    // Each graph replaces an earlier one by one rename over it, so that the folder holds one of
    // them, whole, at any moment.
    for (const StagedMove& move : moves) {
        const std::string target = folder_ + "/" + move.name;
        const std::string graph = staged_.path + "/" + move.name;
        if (std::rename(graph.c_str(), target.c_str()) != 0)
            return false;
        moves_.push_back({target, move.keptEarlier ? staged_.path + "/" + KeptName(move.name) : std::string()});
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
    stagingHold_.Release();
    if (madeFolder_)
        ::rmdir(folder_.c_str());
    madeFolder_ = false;
    staged_ = {};
    folder_.clear();
}
