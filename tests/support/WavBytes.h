#pragma once
// Builds RIFF/WAVE files byte by byte for reader and writer tests, independently of the code
// under test: any chunk order, declared sizes that differ from the bytes present, pad bytes or
// none.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

inline void AppendLe(Bytes& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void AppendId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// The 16-byte format record: tag, channels, rate, rate * block align, block align, bits.
inline Bytes FmtBody(int tag, int channels, int rate, int bits) {
    Bytes b;
    const int align = channels * (bits / 8);
    AppendLe(b, static_cast<std::uint32_t>(tag), 2);
    AppendLe(b, static_cast<std::uint32_t>(channels), 2);
    AppendLe(b, static_cast<std::uint32_t>(rate), 4);
    AppendLe(b, static_cast<std::uint64_t>(rate) * align, 4);
    AppendLe(b, static_cast<std::uint32_t>(align), 2);
    AppendLe(b, static_cast<std::uint32_t>(bits), 2);
    return b;
}

// The 40-byte extensible record (tag 0xFFFE): the 16-byte record, cbSize 22, the valid bits,
// a channel mask, and the sub-format GUID {subTag-0000-0010-8000-00AA00389B71} as stored (its
// first field little-endian). tail14 replaces the GUID's last 14 bytes when given.
inline Bytes ExtensibleFmtBody(int subTag, int channels, int rate, int bits, int validBits,
                               const Bytes* tail14 = nullptr) {
    Bytes b = FmtBody(0xFFFE, channels, rate, bits);
    AppendLe(b, 22, 2);
    AppendLe(b, static_cast<std::uint32_t>(validBits), 2);
    AppendLe(b, channels == 1 ? 0x4u : 0x3u, 4);
    AppendLe(b, static_cast<std::uint32_t>(subTag), 2);
    const Bytes tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const Bytes& t = tail14 != nullptr ? *tail14 : tail;
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

class WavBuilder {
public:
    // A chunk with `body`; its size field holds declaredSize when given, else the body size.
    // An odd body gets a pad byte when pad is set.
    WavBuilder& Chunk(const char* id, const Bytes& body, std::optional<std::uint32_t> declaredSize = {},
                      bool pad = true) {
        AppendId(chunks_, id);
        AppendLe(chunks_, declaredSize.value_or(static_cast<std::uint32_t>(body.size())), 4);
        chunks_.insert(chunks_.end(), body.begin(), body.end());
        if (pad && body.size() % 2) chunks_.push_back(0);
        return *this;
    }
    WavBuilder& Fmt(int tag, int channels, int rate, int bits) {
        return Chunk("fmt ", FmtBody(tag, channels, rate, bits));
    }
    WavBuilder& Data(const Bytes& samples, std::optional<std::uint32_t> declaredSize = {}) {
        return Chunk("data", samples, declaredSize);
    }
    // Raw bytes after the chunks so far.
    WavBuilder& Raw(const Bytes& bytes) {
        chunks_.insert(chunks_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // "RIFF", size (4 + chunks), "WAVE", the chunks.
    Bytes Build() const {
        Bytes b;
        AppendId(b, "RIFF");
        AppendLe(b, 4 + chunks_.size(), 4);
        AppendId(b, "WAVE");
        b.insert(b.end(), chunks_.begin(), chunks_.end());
        return b;
    }

private:
    Bytes chunks_;
};

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
