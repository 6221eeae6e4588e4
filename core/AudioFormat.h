#pragma once
#include <cstdint>

// Format codes: 8, 16, 24 and 32 are signed integer PCM of that width (24 packed in 3 bytes;
// 8-bit in WAV files and device byte streams is unsigned offset binary with 128 as zero);
// 33 is 32-bit IEEE float.
constexpr int kFormatFloat32 = 33;

// One play or record stream. Five 32-bit words in this order: also the layout stored in
// results files.
struct AudioFormat {
    std::int32_t sampleRate = 0;
    std::int32_t formatCode = 0;
    std::int32_t channels = 0;
    std::int32_t bytesPerSample = 0;
    std::int32_t deviceListIndex = 0;
};
static_assert(sizeof(AudioFormat) == 20);
