#pragma once
// The byte block (ResultBlob) a result packs itself into for a results file, and the 16-bit
// codes of its curves and spectra. Every block is little-endian: the result's scalar values as
// floats, a reserved int32 0, the five words of its AudioFormat, then for results with curves or
// spectra an int32 count and arrays of 16-bit codes (layouts in each result class).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/AudioFormat.h"

// A block made by TestData::Serialize; the caller owns it. Its length is TestData::size.
using ResultBlob = std::unique_ptr<std::uint8_t[]>;

// Spectrum level code (spectra of the noise, dynamic range, THD and IMD results):
// trunc((dB + 300) * 65000 / 350 + 0.5), covering -300 .. +52.88 dB. Levels outside the range
// (such as the -400 dB of an empty bin) and NaN are clamped to the 16-bit field, never wrapped.
std::uint16_t SpectrumLevelCode(float dB);
// code * 350 / 65000 - 300.
float SpectrumLevelFromCode(std::uint16_t code);

// Curve level code (curves of the frequency-response, crosstalk, swept and set-of-tones results):
// trunc((dB + 200) * 65000 / 300 + 0.5), covering -200 .. +102.46 dB; clamped like the spectrum
// code.
std::uint16_t CurveLevelCode(float dB);
// code * 300 / 65000 - 200.
float CurveLevelFromCode(std::uint16_t code);

// Frequency code: whole hertz, trunc(f + 0.5), keeping the low 16 bits, so 65536 Hz and more
// wrap (readers that know their axis ascends add the wrap back). Negative and NaN give 0.
std::uint16_t FrequencyCode(float hz);

// The high half of the reserved word of a result one of whose inputs recorded nothing.
constexpr std::uint32_t kInputsWithoutSignalTag = 0x4E490000u;

// Builds a block front to back.
class BlobWriter {
public:
    explicit BlobWriter(std::size_t expectedBytes = 0) { bytes_.reserve(expectedBytes); }

    void PutInt32(std::int32_t v);
    void PutUInt32(std::uint32_t v);
    void PutUInt16(std::uint16_t v);
    void PutFloat(float v);
    void PutFloats(const float* values, std::size_t n);
    // The reserved int32 0 that follows the scalar values.
    void PutReserved() { PutInt32(0); }
    // The same word carrying a result's TestData::inputsWithoutSignal: 0 (as ever) when both
    // inputs recorded the test signal, else kInputsWithoutSignalTag with the mask in its low
    // byte. Readers that skip the word read the block as before.
    void PutInputsWithoutSignal(std::uint8_t mask);
    // The five words in their order: sampleRate, formatCode, channels, bytesPerSample,
    // deviceListIndex.
    void PutFormat(const AudioFormat& format);
    // n codes of the given kind.
    void PutSpectrumLevels(const float* dB, std::size_t n);
    void PutCurveLevels(const float* dB, std::size_t n);
    void PutFrequencies(const float* hz, std::size_t n);

    std::size_t Size() const { return bytes_.size(); }
    // Hands the bytes over as a new block and stores its length in `size`; the writer is empty
    // afterwards.
    ResultBlob Finish(std::int32_t& size);

private:
    void PutLittleEndian(std::uint64_t v, int byteCount);
    std::vector<std::uint8_t> bytes_;
};

// Reads a block of a given length front to back. A read past the end fails: it returns false,
// stores 0 (or leaves the outputs zeroed), consumes nothing, and the reader stays failed, so a
// caller may read a whole layout and check ok() once.
class BlobReader {
public:
    // A null block or a negative length reads as empty.
    BlobReader(const std::uint8_t* data, std::int64_t size);

    bool GetInt32(std::int32_t& v);
    bool GetUInt32(std::uint32_t& v);
    bool GetUInt16(std::uint16_t& v);
    bool GetFloat(float& v);
    bool GetFloats(float* values, std::size_t n);
    bool GetFormat(AudioFormat& format);
    bool Skip(std::size_t n);
    // The word PutInputsWithoutSignal writes: mask := the inputs it names; 0 for a word of 0, or
    // for any other value than a tagged mask of one input (blocks of other writers).
    bool GetInputsWithoutSignal(std::uint8_t& mask);
    // n codes decoded into out[n].
    bool GetSpectrumLevels(float* dB, std::size_t n);
    bool GetCurveLevels(float* dB, std::size_t n);
    bool GetFrequencies(float* hz, std::size_t n);

    // Whether n more bytes are present (checked before a reader allocates for a count).
    bool Has(std::size_t n) const { return ok_ && n <= Remaining(); }
    std::size_t Remaining() const { return size_ - pos_; }
    std::size_t Position() const { return pos_; }
    bool ok() const { return ok_; }

private:
    // The next n bytes, or null (and the reader failed) when fewer remain.
    const std::uint8_t* Take(std::size_t n);
    // Whether count items of width bytes remain; fails the reader when not.
    bool Fits(std::size_t count, std::size_t width);
    bool GetCodes(float* out, std::size_t n, float (*decode)(std::uint16_t));
    std::uint64_t TakeLittleEndian(int byteCount, bool& ok);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};
