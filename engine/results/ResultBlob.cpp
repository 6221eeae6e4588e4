/*
 * Converts results to little-endian bytes and back, with levels and frequencies squeezed into
 * 16-bit codes. BlobWriter collects bytes in a vector until Finish hands them out as a block.
 * BlobReader moves a position through a block it does not own; its reads pass through Take or
 * Fits, which set a lasting failure flag, so a caller can read a whole layout and test ok() at the
 * end.
 */
#include "engine/results/ResultBlob.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// trunc(x + 0.5) limited to the 16-bit field; NaN gives 0.
std::uint16_t ClampedCode(double x) {
    const double rounded = x + 0.5;
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also returns 0.
    if (!(rounded >= 0.0)) return 0;
    if (rounded >= 65535.0) return 65535;
    return static_cast<std::uint16_t>(rounded);
}

}  // namespace

// One step is about 0.0054 dB. For -100 dB the code is 200 * 65000 / 350 + 0.5, cut to 37143,
// which decodes to about -99.999 dB.
std::uint16_t SpectrumLevelCode(float dB) { return ClampedCode((dB + 300.0) * 65000.0 / 350.0); }

float SpectrumLevelFromCode(std::uint16_t code) {
    return static_cast<float>(code * 350.0 / 65000.0 - 300.0);
}

// One step is about 0.0046 dB; 0 dB becomes 43333 and decodes to about -0.0015 dB.
std::uint16_t CurveLevelCode(float dB) { return ClampedCode((dB + 200.0) * 65000.0 / 300.0); }

float CurveLevelFromCode(std::uint16_t code) {
    return static_cast<float>(code * 300.0 / 65000.0 - 200.0);
}

std::uint16_t FrequencyCode(float hz) {
    const double rounded = static_cast<double>(hz) + 0.5;
    if (!(rounded >= 0.0)) return 0;
    // Whole hertz as an unsigned 32-bit integer first, then its low 16 bits.
    const double whole = std::min(std::trunc(rounded), 4294967295.0);
    // The limit above keeps the conversion to 32 bits defined. 96000 Hz is stored as 96000 - 65536
    // = 30464.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(whole) & 0xFFFFu);
}

// ---- BlobWriter ----

void BlobWriter::PutLittleEndian(std::uint64_t v, int byteCount) {
    // Shifting makes the byte order independent of the machine: 44100 (0xAC44) in four bytes is 44
    // AC 00 00.
    for (int i = 0; i < byteCount; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void BlobWriter::PutInt32(std::int32_t v) { PutLittleEndian(static_cast<std::uint32_t>(v), 4); }
void BlobWriter::PutUInt32(std::uint32_t v) { PutLittleEndian(v, 4); }
void BlobWriter::PutUInt16(std::uint16_t v) { PutLittleEndian(v, 2); }
void BlobWriter::PutFloat(float v) { PutLittleEndian(std::bit_cast<std::uint32_t>(v), 4); }

void BlobWriter::PutFloats(const float* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) PutFloat(values[i]);
}

// GetFormat reads these words in the same order, so the two have to change together.
void BlobWriter::PutFormat(const AudioFormat& format) {
    PutInt32(format.sampleRate);
    PutInt32(format.formatCode);
    PutInt32(format.channels);
    PutInt32(format.bytesPerSample);
    PutInt32(format.deviceListIndex);
}

void BlobWriter::PutSpectrumLevels(const float* dB, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) PutUInt16(SpectrumLevelCode(dB[i]));
}

void BlobWriter::PutCurveLevels(const float* dB, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) PutUInt16(CurveLevelCode(dB[i]));
}

void BlobWriter::PutFrequencies(const float* hz, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) PutUInt16(FrequencyCode(hz[i]));
}

ResultBlob BlobWriter::Finish(std::int32_t& size) {
    // At least one byte is allocated even for an empty writer, while `size` still reports 0.
    ResultBlob block(new std::uint8_t[std::max<std::size_t>(bytes_.size(), 1)]);
    std::copy(bytes_.begin(), bytes_.end(), block.get());
    size = static_cast<std::int32_t>(bytes_.size());
    bytes_.clear();
    return block;
}

// ---- BlobReader ----

BlobReader::BlobReader(const std::uint8_t* data, std::int64_t size)
    : data_(data), size_(data && size > 0 ? static_cast<std::size_t>(size) : 0) {}

const std::uint8_t* BlobReader::Take(std::size_t n) {
    // A failed read leaves the position where it was, but the flag makes all later reads fail too,
    // even ones that would fit.
    if (!Has(n)) {
        ok_ = false;
        return nullptr;
    }
    const std::uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

std::uint64_t BlobReader::TakeLittleEndian(int byteCount, bool& ok) {
    const std::uint8_t* p = Take(static_cast<std::size_t>(byteCount));
    ok = p != nullptr;
    // Stays 0 when the bytes are missing, which is where the single-value getters get their zero.
    std::uint64_t v = 0;
    if (p)
        for (int i = 0; i < byteCount; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

bool BlobReader::GetUInt32(std::uint32_t& v) {
    bool ok = false;
    v = static_cast<std::uint32_t>(TakeLittleEndian(4, ok));
    return ok;
}

bool BlobReader::GetInt32(std::int32_t& v) {
    std::uint32_t u = 0;
    const bool ok = GetUInt32(u);
    v = static_cast<std::int32_t>(u);
    return ok;
}

bool BlobReader::GetUInt16(std::uint16_t& v) {
    bool ok = false;
    v = static_cast<std::uint16_t>(TakeLittleEndian(2, ok));
    return ok;
}

bool BlobReader::GetFloat(float& v) {
    std::uint32_t u = 0;
    const bool ok = GetUInt32(u);
    v = std::bit_cast<float>(u);
    return ok;
}

bool BlobReader::Fits(std::size_t count, std::size_t width) {
    // Dividing the remaining bytes, instead of multiplying count by width, keeps a huge count from
    // overflowing and passing the check.
    if (ok_ && count <= Remaining() / width) return true;
    ok_ = false;
    return false;
}

bool BlobReader::GetFloats(float* values, std::size_t n) {
    // All or nothing: with 10 bytes left, a request for 3 floats stores three zeros and consumes
    // none of them.
    if (!Fits(n, 4)) {
        std::fill_n(values, n, 0.0f);
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) GetFloat(values[i]);
    return true;
}

bool BlobReader::GetFormat(AudioFormat& format) {
    if (!Fits(5, 4)) {
        format = AudioFormat{};
        return false;
    }
    GetInt32(format.sampleRate);
    GetInt32(format.formatCode);
    GetInt32(format.channels);
    GetInt32(format.bytesPerSample);
    GetInt32(format.deviceListIndex);
    return true;
}

bool BlobReader::Skip(std::size_t n) { return Take(n) != nullptr; }

void BlobWriter::PutInputsWithoutSignal(std::uint8_t mask) {
    // A mask of 2 is written as 0x4E490002.
    PutUInt32(mask == 0 ? 0u : kInputsWithoutSignalTag | mask);
}

bool BlobReader::GetInputsWithoutSignal(std::uint8_t& mask) {
    std::uint32_t word = 0;
    const bool ok = GetUInt32(word);
    // One input at most: a run in which neither input recorded the signal makes no result.
    const std::uint32_t low = word & 0xFFFFu;
    mask = (word & 0xFFFF0000u) == kInputsWithoutSignalTag && (low == 1u || low == 2u) ? static_cast<std::uint8_t>(low) : 0;
    // Tells only whether the word was present; an unknown word still gives true, with a mask of 0.
    return ok;
}

bool BlobReader::GetCodes(float* out, std::size_t n, float (*decode)(std::uint16_t)) {
    // Checking the whole array first means the reads in the loop cannot fail, so their results are
    // not tested.
    if (!Fits(n, 2)) {
        std::fill_n(out, n, 0.0f);
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t code = 0;
        GetUInt16(code);
        out[i] = decode(code);
    }
    return true;
}

bool BlobReader::GetSpectrumLevels(float* dB, std::size_t n) {
    return GetCodes(dB, n, SpectrumLevelFromCode);
}

bool BlobReader::GetCurveLevels(float* dB, std::size_t n) { return GetCodes(dB, n, CurveLevelFromCode); }

bool BlobReader::GetFrequencies(float* hz, std::size_t n) {
    // Gives only the low 16 bits of the frequency; undoing a wrap is left to the caller, as
    // ReadCurvePairBlock does.
    return GetCodes(hz, n, [](std::uint16_t code) { return static_cast<float>(code); });
}
