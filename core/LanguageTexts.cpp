#include "core/LanguageTexts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/RegularFile.h"

namespace fs = std::filesystem;

const char* LanguageTexts[kLanguageTextCount] = {};
char** LanguageNames = nullptr;
int LanguageCount = 0;
std::string LanguageFolder;

namespace {

// A base name of at most 259 bytes and its terminator, as the options tree lists them.
constexpr std::size_t kNameSlotSize = 260;

// The content of the last loaded file; LanguageTexts point into it.
std::unique_ptr<char[]> g_buffer;
std::vector<std::array<char, kNameSlotSize>> g_nameSlots;
std::vector<char*> g_namePointers;

void ClearNames()
{
    g_namePointers.clear();
    g_nameSlots.clear();
    LanguageNames = nullptr;
    LanguageCount = 0;
}

// The folder as the process would enter it, or the current folder when it cannot be entered.
fs::path ResolveFolder(const char* folder)
{
    std::error_code ec;
    fs::path resolved = fs::canonical(folder ? folder : "", ec);
    if (!ec && fs::is_directory(resolved, ec) && !ec)
        return resolved;
    return fs::current_path();
}

// The stems of the regular files named "<stem>.lng", sorted. The match is case-sensitive
// because LoadLanguage opens "<stem>.lng".
std::vector<std::string> ListLanguageStems(const fs::path& folder)
{
    std::vector<std::string> stems;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lng") != 0)
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        stems.push_back(name.substr(0, name.size() - 4));
    }
    std::sort(stems.begin(), stems.end());
    return stems;
}

// The language whose texts stand in for those a language file lacks.
constexpr const char* kReferenceLanguage = "English";
// Language files are small text files; a larger file is not read.
constexpr long kMaxLanguageFileBytes = 16L << 20;

// The English texts loaded with the last language (their buffer) and the index of that language.
std::unique_ptr<char[]> g_referenceBuffer;
int g_loadedIndex = -1;

// Closes a descriptor when it goes out of scope.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The whole file in a new buffer of size + 4 bytes (kNone), or why it was not read. Only a
// regular file is read, and opening it never waits (a pipe in its place must not hang the program).
OpenFailure ReadWholeFile(const fs::path& path, std::unique_ptr<char[]>& buffer, long& size)
{
    std::uint64_t fileSize = 0;
    OpenFailure failure = OpenFailure::kCannotOpen;
    const FdCloser file{OpenRegularFile(path.c_str(), fileSize, failure)};
    if (file.fd < 0)
        return failure;
    if (fileSize > static_cast<std::uint64_t>(kMaxLanguageFileBytes))
        return OpenFailure::kCannotOpen;
    size = static_cast<long>(fileSize);
    buffer.reset(new (std::nothrow) char[static_cast<std::size_t>(size) + 4]);
    if (!buffer)
        return OpenFailure::kCannotOpen;
    long done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.fd, buffer.get() + done, static_cast<std::size_t>(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    // A file that shrank while it was read is taken as far as it goes.
    size = done;
    return OpenFailure::kNone;
}

// A text file has no zero byte: a file with one is binary, whatever strings it may hold.
bool IsText(const char* bytes, long size)
{
    return std::memchr(bytes, '\0', static_cast<std::size_t>(size)) == nullptr;
}

// The English texts from the language folder, for entries another file lacks; all null when
// that file cannot be read.
void LoadReference(const char** table)
{
    std::fill(table, table + kLanguageTextCount, nullptr);
    g_referenceBuffer.reset();
    long size = 0;
    std::unique_ptr<char[]> buffer;
    try {
        const fs::path path = fs::path(LanguageFolder) / (std::string(kReferenceLanguage) + ".lng");
        if (ReadWholeFile(path, buffer, size) != OpenFailure::kNone)
            return;
    } catch (const std::exception&) {
        return;
    }
    if (!IsText(buffer.get(), size))
        return;
    ParseLanguageBuffer(buffer.get(), size, table);
    g_referenceBuffer = std::move(buffer);
}

// Entry n of the loaded texts, or of the English ones before any language is loaded (a message
// about the very first file must not read empty).
std::string MessageText(int n, const char* const* reference)
{
    const char* text = Text(n);
    if (*text == '\0' && reference[n] != nullptr)
        text = reference[n];
    return text;
}

// Messages of LoadLanguage not yet taken; a few at most (one per load).
std::vector<std::string> g_problems;
constexpr std::size_t kMaxProblems = 16;

void Warn(std::string text)
{
    if (g_problems.size() < kMaxProblems)
        g_problems.push_back(std::move(text));
}

}  // namespace

const char* Text(int n)
{
    if (n < 0 || n >= kLanguageTextCount || !LanguageTexts[n])
        return "";
    return LanguageTexts[n];
}

const char* TextOr(int n, const char* fallback)
{
    const char* text = Text(n);
    return *text != '\0' ? text : fallback;
}

std::string TextLine(int n, int line, const char* fallback)
{
    std::string_view rest = Text(n);
    for (int i = 0; i < line && !rest.empty(); ++i) {
        const std::size_t end = rest.find('\n');
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::string_view text = rest.substr(0, rest.find('\n'));
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text.empty() ? std::string(fallback) : std::string(text);
}

bool EnumerateLanguages(const char* folder)
{
    ClearNames();
    g_loadedIndex = -1;
    try {
        const fs::path resolved = ResolveFolder(folder);
        LanguageFolder = resolved.string();
        const std::vector<std::string> stems = ListLanguageStems(resolved);
        if (stems.empty())
            return false;
        g_nameSlots.assign(stems.size(), {});
        g_namePointers.resize(stems.size());
        for (std::size_t i = 0; i < stems.size(); ++i) {
            const std::size_t length = std::min(stems[i].size(), kNameSlotSize - 1);
            std::memcpy(g_nameSlots[i].data(), stems[i].data(), length);
            g_namePointers[i] = g_nameSlots[i].data();
        }
    } catch (const std::exception&) {
        ClearNames();
        return false;
    }
    LanguageNames = g_namePointers.data();
    LanguageCount = static_cast<int>(g_namePointers.size());
    return true;
}

bool LoadLanguage(int index)
{
    if (index < 0 || index >= LanguageCount)
        return false;
    const std::string name = LanguageNames[index];
    const char* reference[kLanguageTextCount] = {};
    std::unique_ptr<char[]> referenceBuffer = std::move(g_referenceBuffer);
    LoadReference(reference);
    long size = 0;
    std::unique_ptr<char[]> buffer;
    fs::path path;
    OpenFailure status = OpenFailure::kCannotOpen;
    try {
        path = fs::path(LanguageFolder) / (name + ".lng");
        status = ReadWholeFile(path, buffer, size);
    } catch (const std::exception&) {
        status = OpenFailure::kCannotOpen;
    }
    const char* table[kLanguageTextCount] = {};
    int count = 0;
    if (status == OpenFailure::kNone && IsText(buffer.get(), size))
        count = ParseLanguageBuffer(buffer.get(), size, table);
    if (status != OpenFailure::kNone || count == 0) {
        // Refused: the texts in use, and their English stand-ins, stay as they were.
        if (status == OpenFailure::kNotRegularFile)
            Warn(MessageText(kNotRegularFileEntry, reference) + "\n" + path.string());
        else if (status == OpenFailure::kCannotOpen)
            Warn(MessageText(291, reference) + "\n" + path.string());
        else
            Warn(FormatTextFrom(MessageText(525, reference).c_str(), "%s", path.string().c_str()));
        g_referenceBuffer = std::move(referenceBuffer);
        return false;
    }
    // Entries the file lacks or leaves empty show the English text.
    for (int n = 0; n < kLanguageTextCount; ++n)
        if (table[n] == nullptr)
            table[n] = reference[n];
    // The old texts stay valid until the new ones are complete.
    g_buffer = std::move(buffer);
    std::copy(std::begin(table), std::end(table), std::begin(LanguageTexts));
    g_loadedIndex = index;
    if (count < kLanguageTextCount)
        Warn(FormatText(524, "%s%d", path.string().c_str(), kLanguageTextCount - count));
    return true;
}

int LoadedLanguage() { return g_loadedIndex; }

std::vector<std::string> TakeLanguageProblems() { return std::exchange(g_problems, {}); }

void FreeLanguages()
{
    // The texts point into the buffer: clear them with it, so no entry is left dangling.
    std::fill(std::begin(LanguageTexts), std::end(LanguageTexts), nullptr);
    g_buffer.reset();
    g_referenceBuffer.reset();
    g_loadedIndex = -1;
    ClearNames();
}

void ResetLanguages()
{
    FreeLanguages();
    g_problems.clear();
    LanguageFolder.clear();
}

int ParseLanguageBuffer(char* buffer, long size, const char** table)
{
    enum class State { Outside, LineComment, BlockComment, String };
    std::fill(table, table + kLanguageTextCount, nullptr);
    State state = State::Outside;
    int count = 0;        // strings read so far; the open string is entry `count`
    long length = 0;      // bytes of the open string
    long write = 0;       // never overtakes the read position
    long read = 0;
    while (read < size && count < kLanguageTextCount) {
        const char c = buffer[read];
        const bool hasNext = read + 1 < size;
        switch (state) {
        case State::Outside:
            // Only the '/' is consumed: the comment state examines the second character.
            if (c == '/' && hasNext && buffer[read + 1] == '/') {
                state = State::LineComment;
            } else if (c == '/' && hasNext && buffer[read + 1] == '*') {
                state = State::BlockComment;
            } else if (c == '"') {
                state = State::String;
                table[count] = buffer + write;
                length = 0;
            }
            ++read;
            break;
        case State::LineComment:
            // Ends at LF, so both LF and CR LF line ends close it.
            if (c == '\n')
                state = State::Outside;
            ++read;
            break;
        case State::BlockComment:
            if (c == '*' && hasNext && buffer[read + 1] == '/') {
                state = State::Outside;
                read += 2;
            } else {
                ++read;
            }
            break;
        case State::String:
            if (c == '"') {
                if (length > 0)
                    buffer[write++] = '\0';
                else
                    table[count] = nullptr;
                ++count;
                state = State::Outside;
            } else {
                buffer[write++] = c;
                ++length;
            }
            ++read;
            break;
        }
    }
    if (state == State::String && count < kLanguageTextCount)
        table[count] = nullptr;
    return count;
}
