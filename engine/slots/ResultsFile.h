#pragma once
// Results files (".sav"; ".sac" files have the same format and are read alike): the results of
// one results-window slot, stored as a header of three short texts, one ResultBlob per test and
// the slot's run record. Little-endian throughout. Messages go to the user through
// g_options.ReportError with language entry 302 as caption and the warning icon.
//
// Layout written (version 0xF9):
//   151 bytes  header: version byte, then device name, test conditions and comments, 50 bytes
//              each, zero-terminated (UTF-8 when this program wrote them)
//   9 blocks   results of TestId 1..9 in order: uint32 size, then size bytes of ResultBlob;
//              size 0 where the slot has no result of that test (the impulse response, TestId
//              10, is never stored)
//   20 bytes   uint32 16, then the 16 bytes of SlotParams
// Older versions read: first byte below 0xF0 (no version byte: 150 header bytes, 4 blocks, no
// run record), 0xF0..0xF9 (9 blocks and the record), 0xFA (7 blocks and the record), 0xFB..0xFF
// (7 blocks, no record).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/TestIds.h"
#include "engine/results/SlotParams.h"
#include "engine/results/TestData.h"

constexpr std::uint8_t kSavVersion = 0xF9;
constexpr int kSavTextBytes = 50;  // per header text, terminator included
constexpr int kSavHeaderBytes = 1 + 3 * kSavTextBytes;
constexpr const char* kSavDefaultConditions = "Line-Out - Line-In external loopback";

// The header as stored. The setters cut a text to 49 bytes at a UTF-8 character boundary.
struct SavHeader {
    // Version 0xF9, the device name, the default conditions and empty comments.
    explicit SavHeader(const char* deviceName = "");

    void SetDevice(const char* text);
    void SetConditions(const char* text);
    void SetComments(const char* text);

    std::uint8_t version = kSavVersion;
    char device[kSavTextBytes]{};
    char conditions[kSavTextBytes]{};
    char comments[kSavTextBytes]{};
};

// The header texts of a file being read, as UTF-8 (texts that are not valid UTF-8 are taken as
// Windows-1251 and converted).
struct SavHeaderTexts {
    std::string device;
    std::string conditions;
    std::string comments;
};

// The results of one slot in the results-window row order (TestId - 1); null where absent.
using ResultArray = std::array<std::unique_ptr<TestData>, kResultCount>;

// Writes a results file of the first nine results (null: none stored) and the run record. The
// file is replaced only when every byte has been written: a temporary file in the target's
// folder is renamed over it. 1 when the file was written; 0 when it could not be created
// (entry 298; the not-a-regular-file entry for a folder, a pipe or a device, which is refused
// without being opened; the name-too-long entry for a name longer than its folder takes) or a write failed (entry 349 for the header, 350 after it), which leaves
// any earlier file at path as it was. Serialize is called on each result present.
int WriteSavFile(const char* path, const SavHeader& header,
                 const std::array<TestData*, kResultCount>& results, const SlotParams& params);

// WriteSavFile telling a name refused before writing (not a regular file, too long: kRefused)
// from the other failures;
// each has been told to the user once.
enum class SavWriteStatus { kWritten, kFailed, kRefused };
SavWriteStatus WriteSavFileStatus(const char* path, const SavHeader& header,
                                  const std::array<TestData*, kResultCount>& results, const SlotParams& params);

// Reads a results file into new results (the caller owns them) and the run record. With
// confirm, the header texts go to the installed confirmation once every block has been read, and
// the results are kept only when it answers yes (no confirmation installed: none kept). A block
// the result class refuses is dropped silently; a block of a class this program does not know is
// passed over. False, with no result kept, when the file cannot be opened (entry 291) or is not
// a regular file (the not-a-regular-file entry), when it ends before the last block its version
// defines (an empty file included), a block size is above 589824 or beyond the end of the file,
// or the run record is shorter than it announces (entry 344, told once, before any question),
// or when the user declines. A file that ends right after its blocks has no run record. Each
// result read is named after the header's device name. params is left unchanged by files
// without a run record, by a record size above 16 and by every failure.
bool ReadSavFile(const char* path, ResultArray& results, SlotParams& params, bool confirm);

// ReadSavFile telling a failure (already reported to the user) from the user's No.
enum class SavReadStatus { kRead, kFailed, kDeclined };
SavReadStatus ReadSavFileStatus(const char* path, ResultArray& results, SlotParams& params, bool confirm);

// Shows the header texts of a file about to be loaded and returns true when the user accepts.
using SavHeaderConfirmation = std::function<bool(const SavHeaderTexts& texts)>;
// Installed by the results window at start-up, or by a test; an empty one removes it.
void SetSavHeaderConfirmation(SavHeaderConfirmation confirmation);
// For tests: none installed, the state of a fresh process.
void ResetSavHeaderConfirmation();

// Encodes and decodes the 16 bytes of the run record.
std::array<std::uint8_t, sizeof(SlotParams)> EncodeSlotParams(const SlotParams& params);
SlotParams DecodeSlotParams(const std::uint8_t* bytes);
