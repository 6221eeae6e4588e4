#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "core/TextEncoding.h"
#include "engine/slots/ResultsFileIo.h"
#include "engine/slots/ResultClasses.h"
#include "engine/slots/ResultsFile.h"

namespace {

constexpr std::uint32_t kMaxBlockBytes = 9 * 65536;

SavHeaderConfirmation& Confirmation()
{
    static SavHeaderConfirmation confirmation;
    return confirmation;
}

// Reads an open file front to back.
class FileCursor {
public:
    FileCursor(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    // Up to n bytes; the count read (less than n at the end of the file), or -1 on an error.
    long long Read(void* buffer, std::size_t n)
    {
        const long long got = ReadAt(fd_, position_, buffer, n);
        if (got > 0)
            position_ += static_cast<std::uint64_t>(got);
        return got;
    }

    enum class Word { kRead, kEnd, kCut };

    // A uint32 into v (0 unless kRead): kEnd when the file ends before it, kCut for a word cut
    // short by the end of the file or a read error.
    Word ReadSizeWord(std::uint32_t& v)
    {
        std::uint8_t bytes[4]{};
        const long long got = Read(bytes, sizeof bytes);
        v = 0;
        if (got == 0)
            return Word::kEnd;
        if (got != 4)
            return Word::kCut;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        return Word::kRead;
    }

    void Seek(std::uint64_t position) { position_ = position; }
    std::uint64_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }

private:
    int fd_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

struct FileLayout {
    int blockCount = 9;
    bool hasRecord = true;
};

// The header texts of the file and where its blocks start; a file shorter than the header
// leaves the defaults for what it lacks (and is refused later, when its blocks are missing).
FileLayout ReadHeader(FileCursor& file, SavHeaderTexts& texts)
{
    char bytes[kSavHeaderBytes]{};
    bytes[0] = static_cast<char>(kSavVersion);
    std::strncpy(bytes + 1 + kSavTextBytes, kSavDefaultConditions, kSavTextBytes - 1);
    file.Read(bytes, sizeof bytes);
    const auto version = static_cast<std::uint8_t>(bytes[0]);

    FileLayout layout;
    const char* first = bytes + 1;
    if (version < 0xF0) {
        // No version byte: 150 bytes of texts from the start of the file.
        file.Seek(0);
        char old[3 * kSavTextBytes]{};
        std::strncpy(old + kSavTextBytes, kSavDefaultConditions, kSavTextBytes - 1);
        file.Read(old, sizeof old);
        std::memcpy(bytes + 1, old, sizeof old);
        layout = {4, false};
    } else if (version >= 0xFA) {
        layout = {7, version == 0xFA};
    }

    std::string* outputs[3] = {&texts.device, &texts.conditions, &texts.comments};
    for (int t = 0; t < 3; ++t) {
        const char* field = first + t * kSavTextBytes;
        *outputs[t] = TextFromOutside(std::string_view(field, strnlen(field, kSavTextBytes - 1)));
    }
    return layout;
}

enum class BlockStatus { kOk, kDamaged };

// Reads block i; results[i] receives the result when its class knows it and accepts the block.
// A file that ends where the block should be is cut short: its version defines the block.
BlockStatus ReadBlock(FileCursor& file, int i, const std::string& name, ResultArray& results)
{
    std::uint32_t size = 0;
    if (file.ReadSizeWord(size) != FileCursor::Word::kRead || size > kMaxBlockBytes ||
        size > file.Remaining())
        return BlockStatus::kDamaged;
    if (size == 0)
        return BlockStatus::kOk;
    std::vector<std::uint8_t> bytes(size);
    if (file.Read(bytes.data(), size) != static_cast<long long>(size))
        return BlockStatus::kDamaged;
    std::unique_ptr<TestData> result = NewResultOfTest(i + 1);
    if (!result)
        return BlockStatus::kOk;  // a class this program does not have: passed over
    result->size = static_cast<std::int32_t>(size);
    if (result->Deserialize(bytes.data())) {
        result->UpdateSummary();
        result->SetName(std::string(CutUtf8(name, sizeof result->name - 1)).c_str());
        results[static_cast<std::size_t>(i)] = std::move(result);
    }
    return BlockStatus::kOk;
}

// The run record at the end of the file: false when it is shorter than it announces (a size
// word beyond the end of the file included, also one above the 16 bytes this program reads). A
// file that ends right after its blocks has no record, and params stay as they are; so does a
// longer record that is present in full.
bool ReadRecord(FileCursor& file, SlotParams& params)
{
    std::uint32_t n = 0;
    const FileCursor::Word word = file.ReadSizeWord(n);
    if (word == FileCursor::Word::kCut || (word == FileCursor::Word::kRead && n > file.Remaining()))
        return false;
    if (word == FileCursor::Word::kEnd || n > sizeof(SlotParams))
        return true;
    SlotParams cleared = params;
    cleared.polarity[0] = cleared.polarity[1] = 0;
    cleared.levelChange[0] = cleared.levelChange[1] = cleared.normalizationGainDb = 0.0f;
    auto bytes = EncodeSlotParams(cleared);
    if (file.Read(bytes.data(), n) != static_cast<long long>(n))
        return false;
    params = DecodeSlotParams(bytes.data());
    return true;
}

}  // namespace

void SetSavHeaderConfirmation(SavHeaderConfirmation confirmation)
{
    Confirmation() = std::move(confirmation);
}

void ResetSavHeaderConfirmation()
{
    Confirmation() = nullptr;
}

SavReadStatus ReadSavFileStatus(const char* path, ResultArray& results, SlotParams& params, bool confirm)
{
    std::uint64_t fileSize = 0;
    const UniqueFd fd = OpenInputFile(path, results, fileSize, 291);
    if (!fd.valid())
        return SavReadStatus::kFailed;
    FileCursor file(fd.get(), fileSize);
    SavHeaderTexts texts;
    const FileLayout layout = ReadHeader(file, texts);
    // The whole file is read before the user is asked: a damaged file is told once (entry 344)
    // and its header, garbage as likely as not, is never shown as a device name or comments.
    // A file cut short anywhere before the end of its blocks is damaged too (an empty file
    // included), and none of its results is kept.
    const auto refuse = [&results] {
        for (auto& result : results)
            result.reset();
        WarnAboutFile(344);
        return SavReadStatus::kFailed;
    };
    for (int i = 0; i < layout.blockCount; ++i) {
        if (ReadBlock(file, i, texts.device, results) == BlockStatus::kDamaged)
            return refuse();
    }
    SlotParams read = params;
    if (layout.hasRecord && !ReadRecord(file, read))
        return refuse();
    if (confirm && !(Confirmation() && Confirmation()(texts))) {
        for (auto& result : results)
            result.reset();
        return SavReadStatus::kDeclined;
    }
    params = read;
    return SavReadStatus::kRead;
}

bool ReadSavFile(const char* path, ResultArray& results, SlotParams& params, bool confirm)
{
    return ReadSavFileStatus(path, results, params, confirm) == SavReadStatus::kRead;
}
