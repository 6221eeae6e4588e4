#pragma once
// The format records that open a wave stream, and the sample layouts they describe.
#include <cstddef>
#include <cstdint>

constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr std::uint16_t kWaveFormatIeeeFloat = 3;
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// The plain format record. cbSize counts the bytes of a larger record that follow it: 22 for
// WaveFormatExtensible, which begins with this record.
struct WaveFormatEx {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;     // bytes per frame
    std::uint16_t bitsPerSample = 0;  // container bits of one sample
    std::uint16_t cbSize = 0;
};

struct WaveGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
};
bool operator==(const WaveGuid& a, const WaveGuid& b);

// Sub-formats of the extensible record: integer PCM and IEEE float.
extern const WaveGuid kSubtypePcm;
extern const WaveGuid kSubtypeIeeeFloat;

struct WaveFormatExtensible {
    WaveFormatEx format;
    std::uint16_t validBitsPerSample = 0;
    std::uint32_t channelMask = 0;  // speaker positions, bit 0 front left
    WaveGuid subFormat;
};
constexpr std::uint16_t kWaveFormatExtensibleExtra = 22;

// The extensible record for `channels` channels of format code `formatCode` (8, 16, 24, 32 integer
// PCM, 33 float) at `sampleRate`: block align channels x bytes per sample, speaker mask by
// channel count (0 above 8 channels).
WaveFormatExtensible BuildWaveFormatExtensible(int channels, int formatCode, int sampleRate);

// How samples sit in a stream's bytes. U8 is offset binary (128 is zero), the rest little-endian
// signed integers (S24 packed in 3 bytes) or IEEE floats.
enum class SampleKind { U8, S16, S24, S32, F32 };

struct StreamFormat {
    SampleKind kind = SampleKind::S16;
    int channels = 0;
    int sampleRate = 0;
    int bytesPerSample = 0;
    int blockAlign = 0;  // bytes per frame
};

// The layout a format record describes. False for records this layer cannot play: a tag other
// than plain PCM, float or extensible; widths other than 8, 16, 24, 32 (32 for float); a block
// align that is not channels x bytes per sample; no channels or no rate; an extensible record
// whose extra size is below 22 or whose sub-format or valid bits do not fit.
bool ParseWaveFormat(const WaveFormatEx* format, StreamFormat* out);

// One sample at p as a value of full scale +-1.0 (exact: every integer width fits a double).
double DecodeSample(SampleKind kind, const std::uint8_t* p);
// x written at p: rounded to nearest and saturated for integers, NaN as 0.
void EncodeSample(SampleKind kind, double x, std::uint8_t* p);
// Bytes of one sample of kind.
int SampleBytes(SampleKind kind);

// Writes `count` frames of `width` channels of kind into out (count x width x SampleBytes(kind)
// bytes): left[k] and right[k] at channels leftChannel and rightChannel of frame k, every other
// channel silent (0, or 128 for U8).
void EncodeInterleavedFrames(const float* left, const float* right, std::size_t count, SampleKind kind, int width,
                             int leftChannel, int rightChannel, std::uint8_t* out);
