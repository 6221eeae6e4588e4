#pragma once
// RIFF/WAVE files: reads one into a new CWaveformData, writes a CWaveformData into a new file.
// Short-lived: hold one on the stack for one read, or for one Create / WriteFrames / Close
// sequence (stop at the first false). Every failure stores a language entry's text in errorText
// (and its number in errorEntry) and leaves no file open; the caller shows the text.
//
// Format codes (core/AudioFormat.h): 8 (unsigned offset binary), 16, 24 (3 bytes), 32 (signed
// little-endian integers, full scale at 2^(bits-1)) and 33 (32-bit IEEE float, copied as is).
// Written files have the 44-byte canonical header. A written file replaces its target only when
// Close succeeds; until then the bytes go to a temporary file in the same folder.
#include <cstdint>
#include <memory>

#include "core/AudioFormat.h"
#include "core/LanguageTexts.h"
#include "core/PcmCoder.h"
#include "engine/files/FileIo.h"

class CWaveformData;

// Language entries of the WAV messages.
enum WaveFileError : int {
    kWavCannotOpen = 291,      // the file to read cannot be opened
    kWavReadFailed = 292,      // a read fails (header, chunk header, format record)
    kWavNotWave = 293,         // not RIFF/WAVE, or no "fmt " or "data" chunk
    kWavBadFormatTag = 294,    // format tag other than 1 (PCM) and 3 (float), also as sub-format
    kWavBadChannels = 295,     // channel count other than 1 and 2
    kWavBadSampleRate = 296,   // rate not among the supported ones
    kWavBadBits = 297,         // bits other than 8, 16, 24, 32 (only 32 for float)
    kWavCannotCreate = 298,    // the file to write cannot be created
    kWavWriteFailed = 299,     // a write fails (header, samples or size fields)
    kWavNoMemory = 300,        // no memory for the samples
    kWavNotANumber = 512,      // a float sample is NaN or infinite
    kWavNotRegularFile = kNotRegularFileEntry,  // the name to read is a folder, a pipe or a device
    kWavNotRegularTarget = kNotRegularTargetEntry,  // the name to write is one of those
    kWavNameTooLong = kNameTooLongEntry,  // the name to write is longer than its folder takes
};

// The 16-byte "fmt " record, as laid out in the file.
struct WaveFormatRecord {
    std::uint16_t formatTag = 0;  // 1 integer PCM, 3 IEEE float
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

class WaveFile {
public:
    WaveFile() = default;
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    // A new waveform with the file's samples (mono files give right = left), or null with
    // errorText set. On success format holds (rate, format code, channels, bits/8) — the code is
    // 33 for a float file, else its bits — and frames the frames read. A float file with a NaN
    // or infinite sample is refused (kWavNotANumber). An extensible file (tag
    // 0xFFFE) whose sub-format is integer PCM or IEEE float reads as a file of that tag (record
    // then holds the sub-format's tag); the container's bits count, the valid bits do not.
    std::unique_ptr<CWaveformData> Read(const char* path);

    // Starts a file: the header with zero sizes. Code 33 writes a float file, any other code an
    // integer PCM file of that many bits (codes other than 8, 16, 24 and 32 get zero samples).
    bool Create(const char* path, int sampleRate, std::uint8_t channels, std::uint8_t code);
    // Appends all count frames: left, then right (only left in a mono file; further channels 0).
    bool WriteFrames(const CWaveformData* signal);
    // Writes the two size fields and puts the file in place of its target.
    bool Close();

    AudioFormat format{};        // of the file read, or written (deviceListIndex is not set)
    std::int32_t frames = 0;     // frames read
    std::uint32_t riffSize = 0;  // RIFF chunk size to write at Close
    std::uint32_t dataSize = 0;  // sample bytes written so far
    WaveFormatRecord record{};
    std::uint8_t formatCode = 0;  // 8, 16, 24, 32 or 33
    int errorEntry = 0;           // language entry of the last error, 0 when none
    char errorText[1024]{};

private:
    bool Fail(int entry);
    std::unique_ptr<CWaveformData> ReadOpen(int fd, std::uint64_t fileSize);

    ReplacingFile out_;
    PcmCoder coder_;
};
