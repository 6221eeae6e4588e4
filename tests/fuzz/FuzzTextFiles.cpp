#include "tests/fuzz/FuzzTextFiles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/LanguageTexts.h"
#include "platform/profile/Profile.h"
#include "platform/profile/ProfileText.h"

namespace {

long languageAccepted = 0;
long profileAccepted = 0;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A private folder of the process for the files the readers take by path; removed with
// everything in it when the process exits normally (as a fuzzing run that ends does).
class WorkFolderOwner {
public:
    WorkFolderOwner()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quon-fuzz-XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr);
        path_ = pattern;
    }
    ~WorkFolderOwner()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolderOwner(const WorkFolderOwner&) = delete;
    WorkFolderOwner& operator=(const WorkFolderOwner&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& WorkFolder()
{
    static const WorkFolderOwner folder;
    return folder.path();
}

void WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (size > 0)
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    Check(static_cast<bool>(out));
}

// Every entry with a conversion, formatted with arguments of the kinds the program passes.
void FormatEveryEntry()
{
    for (int n = 0; n < kLanguageTextCount; ++n) {
        if (std::strchr(Text(n), '%') == nullptr)
            continue;
        (void)FormatText(n, "%d%s", 12, "text");
        (void)FormatText(n, "%f%d", 1.5, 7);
        (void)FormatText(n, "%s%s%s", nullptr, "a", "b");
        (void)FormatText(n, "%ld", 123456789L);
    }
}

}  // namespace

long LanguageFileFuzzAccepted() { return languageAccepted; }
long ProfileFileFuzzAccepted() { return profileAccepted; }

int FuzzLoadLanguage(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path folder = WorkFolder() / "Language";
    std::filesystem::create_directories(folder);
    WriteFile(folder / "Fuzz.lng", data, size);
    Check(EnumerateLanguages(folder.c_str()) && LanguageCount == 1);
    if (!LoadLanguage(0))
        return 0;
    ++languageAccepted;
    // Every text lies within the bytes of the file and ends there: no text is longer than the
    // input, and together they hold no more bytes than it.
    std::size_t total = 0;
    for (int n = 0; n < kLanguageTextCount; ++n) {
        const char* text = LanguageTexts[n];
        if (text == nullptr) {
            Check(Text(n)[0] == '\0');
            continue;
        }
        const std::size_t length = strnlen(text, size + 1);
        Check(length <= size);
        total += length;
        Check(std::string_view(Text(n)) == std::string_view(text, length));
    }
    Check(total <= size);
    Check(Text(-1)[0] == '\0' && Text(kLanguageTextCount)[0] == '\0');
    FormatEveryEntry();
    return 0;
}

int FuzzReadProfile(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto sections = profile::ParseProfileText(text);
    if (sections) {
        ++profileAccepted;
        // What was read is written back so that it reads the same again.
        const std::string written = profile::FormatProfileText(*sections);
        const auto again = profile::ParseProfileText(written);
        Check(again.has_value());
        profile::Sections nonEmpty;
        for (const auto& [name, keys] : *sections)
            if (!keys.empty())
                nonEmpty.emplace(name, keys);
        Check(*again == nonEmpty);
    }
    // The file reader of the program over the same bytes: reads never fail.
    std::filesystem::create_directories(WorkFolder() / "profile");
    SetProfileFolder(WorkFolder() / "profile");
    SetProfileProgram("Fuzz");
    WriteFile(ProfilePath(), data, size);
    (void)GetProfileInt("Options", "SampleRate", 48000);
    (void)GetProfileString("Options", "Folder", "");
    for (const char* key : {"", "a", "Key"})
        (void)GetProfileInt("Section", key, -7);
    return 0;
}

#if defined(QUON_FUZZ_LNG)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzLoadLanguage(data, size);
}
#elif defined(QUON_FUZZ_INI)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzReadProfile(data, size);
}
#endif
