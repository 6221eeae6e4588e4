/*
 * Converts between RIFF/WAVE files and CWaveformData sample arrays, a bounded block of frames at a
 * time. Reading opens the file, walks its chunks into a ChunkScan, checks the format record, and
 * only then allocates the waveform and decodes the data chunk into it. Writing needs Create,
 * WriteFrames and Close in that order: Create writes a header with zero sizes, WriteFrames appends
 * samples and adds to riffSize and dataSize, and Close patches both fields and commits. The record
 * set by Create fixes the frame size that WriteFrames uses. Errors found on either path go through
 * Fail, which also drops an unfinished output file.
 */
#include "engine/files/WaveFile.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/LanguageTexts.h"
#include "core/WaveformData.h"
#include "engine/files/WaveSamples.h"

namespace {

// The sum of 12 bytes of RIFF header, 8 of "fmt " chunk header, 16 of format record and 8 of
// "data" chunk header. The two offsets below are the size fields in it that stay zero until Close.
constexpr std::size_t kHeaderBytes = 44;
constexpr std::uint64_t kRiffSizeOffset = 4;
constexpr std::uint64_t kDataSizeOffset = 40;
// Frames converted per block on both sides: bounds the staging buffer, whatever the file size.
constexpr std::size_t kBlockFrames = 16384;

// Every rate the program runs at, so that it reads back the files it writes.
const std::uint32_t kSupportedRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
constexpr std::size_t kExtensibleRecordBytes = 40;  // the 16-byte record, cbSize, valid bits,
                                                    // channel mask, sub-format GUID
// Bytes 2..15 of the sub-format GUIDs of integer PCM and IEEE float (the first two bytes hold
// the plain format tag).
constexpr std::uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint32_t Le32(const std::uint8_t* p) {
    // The top byte is widened to unsigned first, as shifting it as an int could reach the sign
    // bit. Bytes 44 AC 00 00 (hex) give 0xAC44, which is 44100.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Compares exactly four bytes, so the terminator of id is ignored and the trailing space of "fmt "
// counts.
bool IsId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

WaveFormatRecord ParseRecord(const std::uint8_t* p) {
    // Fields are taken one by one from their file offsets, so neither struct padding nor the byte
    // order of the machine matters.
    WaveFormatRecord r;
    r.formatTag = Le16(p);
    r.channels = Le16(p + 2);
    r.sampleRate = Le32(p + 4);
    r.bytesPerSecond = Le32(p + 8);
    r.blockAlign = Le16(p + 12);
    r.bitsPerSample = Le16(p + 14);
    return r;
}

// An extensible record (tag 0xFFFE, 40 bytes present) takes the tag of its sub-format when that
// is integer PCM or IEEE float; any other record is left as it is.
void ResolveExtensible(WaveFormatRecord& r, const std::uint8_t* p, std::size_t present) {
    // With present at 16, the caller's buffer is filled only up to there, so nothing past the
    // plain record may be looked at.
    if (r.formatTag != kTagExtensible || present < kExtensibleRecordBytes) return;
    // The GUID follows the 16-byte record, cbSize (2), valid bits (2) and channel mask (4): 16 + 2
    // + 2 + 4 = 24, and its 16 bytes end at 40.
    const std::uint8_t* guid = p + 24;
    const std::uint16_t sub = Le16(guid);
    if ((sub == kTagPcm || sub == kTagFloat) && std::memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) == 0)
        r.formatTag = sub;
}

void PutRecord(std::uint8_t* p, const WaveFormatRecord& r) {
    PutLe16(p, r.formatTag);
    PutLe16(p + 2, r.channels);
    PutLe32(p + 4, r.sampleRate);
    PutLe32(p + 8, r.bytesPerSecond);
    PutLe16(p + 12, r.blockAlign);
    PutLe16(p + 14, r.bitsPerSample);
}

// What the chunk walk found.
struct ChunkScan {
    // The flags tell a missing chunk from one that is present but empty, which dataSize alone
    // could not.
    bool formatSeen = false;
    bool dataSeen = false;
    WaveFormatRecord record;
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSize = 0;  // as declared
};

// Walks the chunks after the 12-byte RIFF header up to the end of the file; the last chunk of
// each kind wins. Returns 0 or the error entry.
int ScanChunks(int fd, std::uint64_t fileSize, ChunkScan& scan) {
    // Kept in 64 bits, so adding a declared size near 4 GiB cannot wrap and send the walk
    // backwards. A data chunk at 36 with size 5 moves it by 8 + 5 + 1 to 50. A size reaching past
    // the end of the file just ends the loop, with the chunk still recorded.
    std::uint64_t pos = 12;
    while (pos < fileSize) {
        std::uint8_t header[8];
        if (ReadAt(fd, pos, header, 8) != 8) return kWavReadFailed;
        const std::uint32_t size = Le32(header + 4);
        if (IsId(header, "fmt ")) {
            std::uint8_t record[kExtensibleRecordBytes];
            // The extension is read only when the chunk declares all 40 bytes; a chunk of 18, for
            // example, yields just the plain 16-byte record.
            const std::size_t want = size >= kExtensibleRecordBytes ? kExtensibleRecordBytes : 16;
            if (ReadAt(fd, pos + 8, record, want) != static_cast<long long>(want)) return kWavReadFailed;
            scan.record = ParseRecord(record);
            ResolveExtensible(scan.record, record, want);
            scan.formatSeen = true;
        } else if (IsId(header, "data")) {
            scan.dataOffset = pos + 8;
            scan.dataSize = size;
            scan.dataSeen = true;
        }
        // A chunk of odd size is followed by a pad byte.
        pos += 8 + static_cast<std::uint64_t>(size) + (size & 1u);
    }
    return 0;
}

// The first failing test picks the message. Passing guarantees 1 or 2 channels and whole bytes per
// sample, so the frame size ReadOpen divides by is between 1 and 8. The record's blockAlign and
// bytesPerSecond are not compared with anything.
int CheckRecord(const WaveFormatRecord& r) {
    if (r.formatTag != kTagPcm && r.formatTag != kTagFloat) return kWavBadFormatTag;
    if (r.channels != 1 && r.channels != 2) return kWavBadChannels;
    if (std::find(std::begin(kSupportedRates), std::end(kSupportedRates), r.sampleRate) ==
        std::end(kSupportedRates))
        return kWavBadSampleRate;
    const unsigned bits = r.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return kWavBadBits;
    // A float file holds 32-bit floats only.
    if (r.formatTag == kTagFloat && bits != 32) return kWavBadBits;
    return 0;
}

}  // namespace

// Discarding the output removes the temporary file, so the target stays as it was. The result is
// always false, so that callers returning bool can write return Fail(...).
bool WaveFile::Fail(int entry) {
    out_.Discard();
    errorEntry = entry;
    const char* text = Text(entry);
    // Stops at 1023 characters, which leaves room for the terminator; longer texts are cut.
    const std::size_t n = strnlen(text, sizeof errorText - 1);
    std::memcpy(errorText, text, n);
    errorText[n] = '\0';
    return false;
}

// ---- Reading ----

std::unique_ptr<CWaveformData> WaveFile::Read(const char* path) {
    errorEntry = 0;
    errorText[0] = '\0';
    frames = 0;
    std::uint64_t fileSize = 0;
    OpenFailure failure = OpenFailure::kCannotOpen;
    const UniqueFd fd = OpenRegularFileForReading(path, fileSize, failure);
    if (!fd.valid()) {
        Fail(failure == OpenFailure::kNotRegularFile ? kWavNotRegularFile : kWavCannotOpen);
        return nullptr;
    }
    // The descriptor is only lent: fd closes it when this function returns, on success and on
    // failure alike.
    return ReadOpen(fd.get(), fileSize);
}

std::unique_ptr<CWaveformData> WaveFile::ReadOpen(int fd, std::uint64_t fileSize) {
    std::uint8_t riff[12];
    if (ReadAt(fd, 0, riff, 12) != 12) {
        Fail(kWavReadFailed);
        return nullptr;
    }
    if (!IsId(riff, "RIFF") || !IsId(riff + 8, "WAVE")) {
        Fail(kWavNotWave);
        return nullptr;
    }
    ChunkScan scan;
    int error = ScanChunks(fd, fileSize, scan);
    // An error from the walk itself is kept; missing chunks are reported only after a walk that
    // succeeded.
    if (!error && (!scan.dataSeen || !scan.formatSeen)) error = kWavNotWave;
    if (!error) error = CheckRecord(scan.record);
    if (error) {
        Fail(error);
        return nullptr;
    }

    // Assigned only after every check has passed, so a refused file leaves the previous record in
    // place.
    record = scan.record;
    const int bits = record.bitsPerSample;
    const int channels = record.channels;
    const int width = bits / 8;
    // Integer and float files can both have 32 bits, so the code, not the bit count, tells them
    // apart from here on.
    formatCode = static_cast<std::uint8_t>(record.formatTag == kTagFloat ? kFormatFloat32 : bits);
    format = AudioFormat{static_cast<std::int32_t>(record.sampleRate), formatCode, channels, width, 0};

    // The declared size is not trusted: only the bytes present count, and only whole frames.
    const std::uint64_t present = std::min<std::uint64_t>(scan.dataSize, fileSize - scan.dataOffset);
    // The division drops an incomplete last frame: 4098 bytes of 16-bit stereo, at 4 bytes a
    // frame, give 1024 frames and leave 2 bytes unread.
    const std::uint64_t frameCount = present / static_cast<std::uint64_t>(channels * width);
    // The frame count is kept in 32 signed bits. As the declared size has 32 bits, only 8-bit
    // mono, with one byte a frame, can exceed that.
    if (frameCount > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        Fail(kWavNoMemory);
        return nullptr;
    }
    frames = static_cast<std::int32_t>(frameCount);

    std::unique_ptr<CWaveformData> wave;
    std::vector<std::uint8_t> block;
    try {
        wave = std::make_unique<CWaveformData>(frames);
        block.resize(kBlockFrames * static_cast<std::size_t>(channels * width));
    } catch (const std::bad_alloc&) {
        wave.reset();
    }
    if (!wave || !wave->left || !wave->right || !wave->scratch) {
        Fail(kWavNoMemory);
        return nullptr;
    }
    // Exact, since every supported rate is far below 2^24, up to which a float holds each integer.
    wave->sampleRate = static_cast<float>(record.sampleRate);

    coder_.Init(bits);
    const SampleLayout layout{formatCode, channels};
    const std::size_t frameBytes = static_cast<std::size_t>(channels * width);
    // 40000 frames take blocks of 16384, 16384 and 7232. With no frames the loop is skipped and
    // the empty waveform is returned.
    for (std::size_t first = 0; first < frameCount; first += kBlockFrames) {
        const std::size_t n = std::min<std::size_t>(kBlockFrames, frameCount - first);
        const std::size_t bytes = n * frameBytes;
        // The byte count was limited to the file size found at opening, so a short read here means
        // that the file has since shrunk or a read error occurred.
        if (ReadAt(fd, scan.dataOffset + first * frameBytes, block.data(), bytes) !=
            static_cast<long long>(bytes)) {
            Fail(kWavReadFailed);
            return nullptr;
        }
        DecodeFrames(block.data(), n, layout, coder_, wave->left + first, wave->right + first);
        // Only floats can hold values that are not numbers; no analysis could use them.
        if (formatCode == kFormatFloat32 && !AllFinite(wave->left + first, wave->right + first, n)) {
            Fail(kWavNotANumber);
            return nullptr;
        }
    }
    return wave;
}

// ---- Writing ----

bool WaveFile::Create(const char* path, int sampleRate, std::uint8_t channels, std::uint8_t code) {
    errorEntry = 0;
    errorText[0] = '\0';
    formatCode = code;
    // Code 33 marks floats and is not a width: such samples take 32 bits. For the other codes the
    // code is the width.
    const int bits = code == kFormatFloat32 ? 32 : code;
    const int width = bits / 8;
    record.formatTag = code == kFormatFloat32 ? 3 : 1;
    record.channels = channels;
    record.sampleRate = static_cast<std::uint32_t>(sampleRate);
    // For 24-bit stereo at 48000 the width is 3, blockAlign is 6 and this is 288000.
    record.bytesPerSecond = static_cast<std::uint32_t>(sampleRate) * static_cast<std::uint32_t>(width * channels);
    record.blockAlign = static_cast<std::uint16_t>(width * channels);
    record.bitsPerSample = static_cast<std::uint16_t>(bits);
    format = AudioFormat{sampleRate, bits, channels, width, 0};

    if (!out_.Open(path)) {
        const OpenFailure failure = out_.Failure();
        return Fail(failure == OpenFailure::kNotRegularFile ? kWavNotRegularTarget
                    : failure == OpenFailure::kNameTooLong  ? kWavNameTooLong
                                                            : kWavCannotCreate);
    }
    // Zero-filled, so the two size fields not set below hold zero until Close.
    std::uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);
    PutRecord(header + 20, record);
    std::memcpy(header + 36, "data", 4);
    if (!out_.Write(header, kHeaderBytes)) return Fail(kWavWriteFailed);
    // The RIFF size leaves out its own 8-byte id and size: 44 - 8 = 36 for a file without samples.
    riffSize = 36;
    dataSize = 0;
    return true;
}

bool WaveFile::WriteFrames(const CWaveformData* signal) {
    assert(signal);
    // The assert vanishes when NDEBUG is defined; this test then turns a null signal away.
    if (!out_.IsOpen() || !signal) return false;
    coder_.Init(formatCode);
    const SampleLayout layout{formatCode, record.channels};
    const std::size_t frameBytes = record.blockAlign;
    // Multiplied in 64 bits, so the limit test below sees the true size. That test also covers
    // dataSize, which stays 36 below riffSize.
    const std::uint64_t total = static_cast<std::uint64_t>(frameBytes) * signal->count;
    // The size fields are 32 bits: a larger file could not describe itself.
    if (total > std::numeric_limits<std::uint32_t>::max() - riffSize) return Fail(kWavWriteFailed);

    std::vector<std::uint8_t> block;
    try {
        block.resize(kBlockFrames * frameBytes);
    } catch (const std::bad_alloc&) {
        return Fail(kWavNoMemory);
    }
    for (std::size_t first = 0; first < signal->count; first += kBlockFrames) {
        const std::size_t n = std::min<std::size_t>(kBlockFrames, signal->count - first);
        EncodeFrames(signal->left + first, signal->right + first, n, layout, coder_, block.data());
        if (!out_.Write(block.data(), n * frameBytes)) return Fail(kWavWriteFailed);
    }
    // Counted only once every block is written, so further calls append and the sizes add up. The
    // test above keeps both sums within 32 bits.
    riffSize += static_cast<std::uint32_t>(total);
    dataSize += static_cast<std::uint32_t>(total);
    return true;
}

bool WaveFile::Close() {
    if (!out_.IsOpen()) return false;
    std::uint8_t riff[4], data[4];
    PutLe32(riff, riffSize);
    PutLe32(data, dataSize);
    // The sizes must be patched before Commit, which closes the descriptor. After 1000 frames of
    // 16-bit stereo they are 4036 and 4000. A second Close finds nothing open and returns false.
    if (!out_.WriteAt(kRiffSizeOffset, riff, 4) || !out_.WriteAt(kDataSizeOffset, data, 4) ||
        !out_.Commit())
        return Fail(kWavWriteFailed);
    return true;
}
