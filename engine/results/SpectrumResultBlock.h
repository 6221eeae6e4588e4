#pragma once
// The ResultBlob of a spectrum result whose values are float pairs (left, right): the pairs in
// their order, int32 zeros (the last one carrying the inputs that recorded nothing, see
// BlobWriter::PutInputsWithoutSignal), the five format words, then the two spectrum rows
// (SpectrumPairBlob.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/AudioFormat.h"
#include "engine/results/ResultBlob.h"
#include "engine/results/ResultContainers.h"

using ValuePair = std::array<float, 2>;

// Writes the block and stores its length in size. Without a spectrum N is 0 and no codes follow.
ResultBlob WriteSpectrumResultBlock(std::span<const ValuePair> pairs, int zeroWords,
                                    std::uint8_t inputsWithoutSignal, const AudioFormat& format, const SpectrumData* spectrum,
                                    std::int32_t& size);

// Reads a block of `size` bytes laid out for pairs.size() pairs and zeroWords unused words into
// pairs, inputsWithoutSignal, format and spectrum; false, with none of them changed and nothing allocated, for a
// block shorter than its layout or its N implies or an N outside 2..65536.
bool ReadSpectrumResultBlock(const std::uint8_t* blob, std::int32_t size, std::span<ValuePair> pairs,
                             int zeroWords, std::uint8_t& inputsWithoutSignal, AudioFormat& format,
                             std::unique_ptr<SpectrumData>& spectrum);
