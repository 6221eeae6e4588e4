#include "core/LanguageTexts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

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

// The whole file in a new buffer, or null when it cannot be opened or read whole.
std::unique_ptr<char[]> ReadWholeFile(const fs::path& path, long& size)
{
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return nullptr;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(size) + 4]);
    if (!buffer)
        return nullptr;
    const std::size_t wanted = static_cast<std::size_t>(size);
    if (std::fread(buffer.get(), 1, wanted, file.get()) != wanted)
        return nullptr;
    return buffer;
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

bool EnumerateLanguages(const char* folder)
{
    ClearNames();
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
    long size = 0;
    std::unique_ptr<char[]> buffer;
    try {
        const fs::path path = fs::path(LanguageFolder) / (std::string(LanguageNames[index]) + ".lng");
        buffer = ReadWholeFile(path, size);
    } catch (const std::exception&) {
        return false;
    }
    if (!buffer)
        return false;
    const char* table[kLanguageTextCount] = {};
    ParseLanguageBuffer(buffer.get(), size, table);
    // The old texts stay valid until the new buffer is complete.
    g_buffer = std::move(buffer);
    std::copy(std::begin(table), std::end(table), std::begin(LanguageTexts));
    return true;
}

void FreeLanguages()
{
    // The texts point into the buffer: clear them with it, so no entry is left dangling.
    std::fill(std::begin(LanguageTexts), std::end(LanguageTexts), nullptr);
    g_buffer.reset();
    ClearNames();
}

void ResetLanguages()
{
    FreeLanguages();
    LanguageFolder.clear();
}

void ParseLanguageBuffer(char* buffer, long size, const char** table)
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
}
