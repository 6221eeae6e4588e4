#pragma once
// The block layout shared by the swept-sine and the set-of-tones results: four float values, the
// reserved int32 (carrying the inputs that recorded nothing, BlobWriter::PutInputsWithoutSignal), the five format words, the point count N, then N frequency codes and the curve
// codes of curve 0 and curve 1 (44 + 6N bytes in all).
#include <array>
#include <cstdint>
#include <memory>

#include "core/AudioFormat.h"
#include "engine/results/ResultBlob.h"
#include "engine/results/ResultContainers.h"

// The bytes of a block of n points.
constexpr std::size_t CurvePairBlockBytes(std::size_t n) { return 44 + 6 * n; }

// A block of the four values, the format and the first two curves of data (null, or without a
// curve: a count of 0 and nothing after it; a single curve is stored as both). Sets size.
ResultBlob WriteCurvePairBlock(const std::array<float, 4>& values, std::uint8_t inputsWithoutSignal,
                               const AudioFormat& format, const FRData* data, std::int32_t& size);

// What a block holds.
struct CurvePairBlock {
    std::array<float, 4> values{};
    std::uint8_t inputsWithoutSignal = 0;
    AudioFormat format{};
    std::unique_ptr<FRData> curves;  // 2 curves at the stored rate
    bool secondCurveStored = false;  // false: curve 1 is not filled
};

// Reads a block of `size` bytes. Refuses (null curves) a count below 1 or above maxPoints and a
// block that ends before curve 0 does, before allocating anything. A frequency that decodes
// below the one before it gets 65536 added (one wrap of the 16-bit field). Curve 1 counts as
// stored when the block holds all of it and its first value is not within 1 dB of +100 dB,
// the mark of a block written without it.
CurvePairBlock ReadCurvePairBlock(const std::uint8_t* blob, std::int32_t size, int maxPoints);
