/*
 * Records planned renames in a text file and later rolls them back from it. WriteStagedMoves
 * stores the identity of the commit file and of each file to be moved. UndoStagedMoves loads that
 * text with ReadRecord, parses it with RecordReader and, unless the commit path already names the
 * recorded file, walks the moves backwards. Files are recognised by device and inode, which a
 * rename does not change, so no step has to be logged as it happens.
 */
#include "platform/sys/StagedMoves.h"

#include "platform/sys/FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

// The record, a text file "..moves" in the staging folder (no graph or kept name starts with two
// dots):
//   quon6 staged moves 1
//   commit <device> <inode> <bytes>      then the commit path and a line end
//   move <device> <inode> <0|1> <bytes>  then the name and a line end; 1: the earlier file kept
//   end
// Paths and names are written with their length, so that any byte may be in them.
namespace {

constexpr const char* kRecordName = "..moves";
constexpr const char* kFirstLine = "quon6 staged moves 1\n";
constexpr std::size_t kRecordLimit = 1 << 20;

struct Record {
    std::string commitPath;
    FileIdentity commitFile;
    std::vector<StagedMove> moves;
};

// Formats one entry; without a value in kept the flag is left out. Device 5, inode 12, kept true
// and "a.png" give "move 5 12 1 5", a line end, then "a.png" and a line end. RecordReader::Counted
// parses the same layout, so the two must change together.
std::string Counted(const char* head, const FileIdentity& id, std::optional<bool> kept, const std::string& text)
{
    // Three 20-digit numbers with the head, flag and separators come to 70 characters, so the line
    // fits.
    char line[128];
    if (kept)
        std::snprintf(line, sizeof line, "%s %ju %ju %d %zu\n", head, static_cast<std::uintmax_t>(id.device),
                      static_cast<std::uintmax_t>(id.inode), *kept ? 1 : 0, text.size());
    else
        std::snprintf(line, sizeof line, "%s %ju %ju %zu\n", head, static_cast<std::uintmax_t>(id.device),
                      static_cast<std::uintmax_t>(id.inode), text.size());
    return line + text + "\n";
}

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may store only part of the data, hence the loop; a result of zero counts as
        // failure, so that it cannot spin for ever.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> ReadRecord(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a pipe of this name; the S_ISREG test below then
    // turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= kRecordLimit) {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t used = 0;
        // n starts at 1 only to enter the loop, and is set back to 1 after an interrupted read to
        // try again. An error or an early end of file stops the loop with used short of the size,
        // and the result is then empty.
        for (ssize_t n = 1; used < bytes.size() && n > 0;) {
            n = ::read(fd, bytes.data() + used, bytes.size() - used);
            if (n < 0 && errno == EINTR)
                n = 1;
            else if (n > 0)
                used += static_cast<std::size_t>(n);
        }
        if (used == bytes.size())
            data = std::move(bytes);
    }
    ::close(fd);
    return data;
}

// Reads the record's lines from the front of text; nothing when it is not whole.
class RecordReader {
public:
    // The reader keeps only a view, so the string behind text must outlive it; the Record it
    // returns owns copies.
    explicit RecordReader(std::string_view text) : text_(text) {}

    std::optional<Record> Read()
    {
        Record record;
        if (!Take(kFirstLine) || !Counted("commit ", record.commitFile, nullptr, record.commitPath))
            return std::nullopt;
        while (!text_.empty() && !text_.starts_with("end\n")) {
            StagedMove move;
            int kept = 0;
            if (!Counted("move ", move.moved, &kept, move.name) || !PlainName(move.name))
                return std::nullopt;
            move.keptEarlier = kept == 1;
            record.moves.push_back(std::move(move));
        }
        // Exact equality rejects both a record cut off before its end mark and one with bytes
        // after it, so a partial list of moves is never acted on.
        if (text_ != "end\n")
            return std::nullopt;
        return record;
    }

private:
    bool Take(std::string_view expected)
    {
        if (!text_.starts_with(expected))
            return false;
        text_.remove_prefix(expected.size());
        return true;
    }
    // "<head><device> <inode> [<kept> ]<bytes>\n<bytes of text>\n"
    bool Counted(std::string_view head, FileIdentity& id, int* kept, std::string& text)
    {
        // This position counts from before the head is taken off, hence the subtractions below. In
        // "move 5 12 1 5" the line end is at 13 and the head is 5 long, so the line is the 8
        // characters "5 12 1 5" and 9 are dropped.
        const std::size_t end = text_.find('\n');
        if (!Take(head) || end == std::string_view::npos)
            return false;
        const std::string line(text_.substr(0, end - head.size()));
        text_.remove_prefix(end - head.size() + 1);
        std::uintmax_t device = 0, inode = 0;
        std::size_t bytes = 0;
        int keptValue = 0;
        int used = 0;
        const bool parsed =
            kept != nullptr
                ? std::sscanf(line.c_str(), "%ju %ju %d %zu%n", &device, &inode, &keptValue, &bytes, &used) == 4
                : std::sscanf(line.c_str(), "%ju %ju %zu%n", &device, &inode, &bytes, &used) == 3;
        // used, filled in by %n, must reach the end of the line, which rules out trailing
        // characters. Testing bytes against the remaining size comes first, as it keeps the index
        // that follows in range.
        if (!parsed || static_cast<std::size_t>(used) != line.size() || bytes >= text_.size() || text_[bytes] != '\n')
            return false;
        id = {static_cast<dev_t>(device), static_cast<ino_t>(inode)};
        if (kept != nullptr)
            *kept = keptValue;
        text.assign(text_.substr(0, bytes));
        text_.remove_prefix(bytes + 1);
        return true;
    }
    // A name of a file right inside the folder: no path of its own.
    static bool PlainName(const std::string& name)
    {
        // UndoStagedMoves appends the name to a folder and renames or unlinks the result, so a '/'
        // or ".." would lead outside that folder, and a null byte would cut the path short at
        // c_str().
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
               name.find('\0') == std::string::npos;
    }

    std::string_view text_;
};

bool Same(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

}  // namespace

bool IdentityOf(int fd, FileIdentity& identity)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    identity = {st.st_dev, st.st_ino};
    return true;
}

bool IdentityOf(const std::string& path, FileIdentity& identity)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    identity = {st.st_dev, st.st_ino};
    return true;
}

std::string KeptName(const std::string& name) { return "." + name; }

bool WriteStagedMoves(const std::string& staging, const std::string& commitPath, const FileIdentity& commitFile,
                      const std::vector<StagedMove>& moves)
{
    // The clean-up that reads the record may run in a process with another working folder.
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(commitPath, error).string();
    if (error)
        return false;
    std::string text = kFirstLine;
    text += Counted("commit", commitFile, std::nullopt, absolute);
    for (const StagedMove& move : moves)
        text += Counted("move", move.moved, move.keptEarlier, move.name);
    text += "end\n";
    const std::string path = staging + "/" + kRecordName;
    // O_EXCL makes a second record in the same staging folder fail instead of overwriting the
    // first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text) && SyncFile(fd);
    // close comes first in the test so that the descriptor is closed even after a failed write;
    // its own error also discards the record.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return false;
    }
    // SyncFile covers the contents; the record's name is an entry of the folder and needs its own
    // flush.
    SyncFolder(staging);
    return true;
}

bool UndoStagedMoves(const std::string& staging, const std::string& folder)
{
    const std::optional<std::string> text = ReadRecord(staging + "/" + kRecordName);
    const std::optional<Record> record = text ? RecordReader(*text).Read() : std::nullopt;
    FileIdentity commit;
    // True tells the caller that nothing here is still needed, and RemoveWhenNotHeld then deletes
    // the staging folder.
    if (!record || (IdentityOf(record->commitPath, commit) && Same(commit, record->commitFile)))
        return true;
    bool whole = true;
    bool undone = false;
    for (auto it = record->moves.rbegin(); it != record->moves.rend(); ++it) {
        const std::string target = folder + "/" + it->name;
        FileIdentity inPlace;
        // A target that is absent or is another file is left as it is: its move was not made, was
        // already undone, or the file has since been replaced. This also lets a later run repeat
        // an undo that stopped half way.
        if (!IdentityOf(target, inPlace) || !Same(inPlace, it->moved))
            continue;
        const std::string kept = staging + "/" + KeptName(it->name);
        // rename puts the earlier file back in one step, so the target name does not go missing in
        // between.
        const bool done = it->keptEarlier ? std::rename(kept.c_str(), target.c_str()) == 0
                                          : ::unlink(target.c_str()) == 0;
        undone = undone || done;
        // One failure makes the result false, but the remaining moves are still tried.
        whole = whole && done;
    }
    if (undone)
        SyncFolder(folder);
    return whole;
}
