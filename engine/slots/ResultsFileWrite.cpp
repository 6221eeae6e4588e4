/*
 * Writes one slot's results to a file; the run-record encoder and decoder here also serve the
 * reader. WriteSavFileStatus drives the work: it opens a ReplacingFile, writes header, blocks and
 * record strictly in sequence, since the format stores no offsets, and commits last. The Put
 * helpers only return false on failure, and WriteSavFileStatus alone tells the user.
 */
#include <bit>
#include <cstring>
#include <string_view>

#include "core/LanguageTexts.h"
#include "core/TextEncoding.h"
#include "engine/slots/ResultsFileIo.h"
#include "engine/results/ResultBlob.h"
#include "engine/slots/ResultsFile.h"

namespace {

constexpr int kBlocksWritten = 9;

void SetText(char (&field)[kSavTextBytes], const char* text)
{
    // Null counts as an empty text. A text whose 49th byte starts a two-byte character keeps 48
    // bytes.
    const std::string_view cut = CutUtf8(text ? text : "", kSavTextBytes - 1);
    // Clearing all 50 bytes supplies the terminator and keeps the tail of a longer earlier text
    // out of the file.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, cut.data(), cut.size());
}

void PutLittleEndian(std::uint8_t* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetLittleEndian(const std::uint8_t* in)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return v;
}

bool PutUInt32(ReplacingFile& file, std::uint32_t v)
{
    std::uint8_t bytes[4];
    PutLittleEndian(bytes, v);
    return file.Write(bytes, sizeof bytes);
}

bool PutBlock(ReplacingFile& file, TestData* result)
{
    if (result == nullptr)
        return PutUInt32(file, 0);
    const ResultBlob blob = result->Serialize();
    // The size is read after Serialize has run. A null blob or a size of zero or less is stored as
    // 0, which the reader takes as no result.
    const std::uint32_t size = blob && result->size > 0 ? static_cast<std::uint32_t>(result->size) : 0;
    return PutUInt32(file, size) && (size == 0 || file.Write(blob.get(), size));
}

bool PutHeader(ReplacingFile& file, const SavHeader& header)
{
    std::uint8_t bytes[kSavHeaderBytes];
    bytes[0] = header.version;
    // The texts land at offsets 1, 51 and 101, behind the version byte.
    std::memcpy(bytes + 1, header.device, kSavTextBytes);
    std::memcpy(bytes + 1 + kSavTextBytes, header.conditions, kSavTextBytes);
    std::memcpy(bytes + 1 + 2 * kSavTextBytes, header.comments, kSavTextBytes);
    return file.Write(bytes, sizeof bytes);
}

bool PutBlocksAndRecord(ReplacingFile& file, const std::array<TestData*, kResultCount>& results,
                        const SlotParams& params)
{
    // An absent result still gets its size word, because the reader knows a block's test only from
    // its position.
    for (int i = 0; i < kBlocksWritten; ++i)
        if (!PutBlock(file, results[static_cast<std::size_t>(i)]))
            return false;
    const auto record = EncodeSlotParams(params);
    return PutUInt32(file, sizeof(SlotParams)) && file.Write(record.data(), record.size());
}

}  // namespace

SavHeader::SavHeader(const char* deviceName)
{
    SetDevice(deviceName);
    SetConditions(kSavDefaultConditions);
}

void SavHeader::SetDevice(const char* text) { SetText(device, text); }
void SavHeader::SetConditions(const char* text) { SetText(conditions, text); }
void SavHeader::SetComments(const char* text) { SetText(comments, text); }

std::array<std::uint8_t, sizeof(SlotParams)> EncodeSlotParams(const SlotParams& params)
{
    std::array<std::uint8_t, sizeof(SlotParams)> bytes{};
    bytes[0] = params.polarity[0];
    bytes[1] = params.polarity[1];
    bytes[2] = params.spare[0];
    bytes[3] = params.spare[1];
    // Floats are stored as their bit pattern, low byte first: 1.0 is 0x3F800000 and becomes 00 00
    // 80 3F.
    PutLittleEndian(&bytes[4], std::bit_cast<std::uint32_t>(params.levelChange[0]));
    PutLittleEndian(&bytes[8], std::bit_cast<std::uint32_t>(params.levelChange[1]));
    PutLittleEndian(&bytes[12], std::bit_cast<std::uint32_t>(params.normalizationGainDb));
    return bytes;
}

// Mirrors EncodeSlotParams and reads 16 bytes without a length check, so the caller must supply
// all of them.
SlotParams DecodeSlotParams(const std::uint8_t* bytes)
{
    SlotParams params;
    params.polarity[0] = bytes[0];
    params.polarity[1] = bytes[1];
    params.spare[0] = bytes[2];
    params.spare[1] = bytes[3];
    params.levelChange[0] = std::bit_cast<float>(GetLittleEndian(&bytes[4]));
    params.levelChange[1] = std::bit_cast<float>(GetLittleEndian(&bytes[8]));
    params.normalizationGainDb = std::bit_cast<float>(GetLittleEndian(&bytes[12]));
    return params;
}

SavWriteStatus WriteSavFileStatus(const char* path, const SavHeader& header,
                                  const std::array<TestData*, kResultCount>& results, const SlotParams& params)
{
    ReplacingFile file;
    if (path == nullptr || !file.Open(path)) {
        const OpenFailure failure = file.Failure();
        if (failure == OpenFailure::kNotRegularFile || failure == OpenFailure::kNameTooLong) {
            WarnAboutFile(failure == OpenFailure::kNameTooLong ? kNameTooLongEntry : kNotRegularTargetEntry);
            return SavWriteStatus::kRefused;
        }
        WarnAboutFile(298);
        return SavWriteStatus::kFailed;
    }
    if (!PutHeader(file, header)) {
        WarnAboutFile(349);
        return SavWriteStatus::kFailed;
    }
    // Commit is reached only after every block and the record were written, so a failed write
    // never replaces the target. A failed commit gets the same message.
    if (!PutBlocksAndRecord(file, results, params) || !file.Commit()) {
        WarnAboutFile(350);
        return SavWriteStatus::kFailed;
    }
    return SavWriteStatus::kWritten;
}

int WriteSavFile(const char* path, const SavHeader& header,
                 const std::array<TestData*, kResultCount>& results, const SlotParams& params)
{
    return WriteSavFileStatus(path, header, results, params) == SavWriteStatus::kWritten ? 1 : 0;
}
