#pragma once
#include <cstdint>

// Converts single samples between float (full scale +-1.0) and integer PCM of 8 or 16..32
// bits. 8-bit codes are unsigned offset binary (128 is near zero); the 8-bit coder is
// deliberately asymmetric (an offset of 0.001 full scale), kept so files round-trip as they
// always have.
struct PcmCoder {
    std::uint8_t bits = 16;
    std::int64_t scale = 32768;  // 2^(bits-1); 2^31 for 32 bits, hence 64 bits wide

    // Stores bits when it is 8 or 16..32 (otherwise bits is kept); scale becomes
    // 2^((bits - 1) mod 32) of the value passed.
    void Init(int newBits);
    // x clamped to +-0.9999, times scale, rounded half away from zero.
    int FloatToInt(float x) const;
    // The integer code of x: offset binary 0..255 for 8 bits, else FloatToInt(x).
    int Encode(float x) const;
    // The float value of code v.
    float Decode(int v) const;
};
