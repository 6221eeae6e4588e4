/*
 * Packs two level curves over a common frequency axis, with four values and the audio format, into
 * a byte block and reads them back. Both functions go through the same fields in the same order,
 * so a change to one needs the same change in the other.
 */
#include "engine/results/CurvePairBlob.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMissingCurveMarkDb = 100.0f;
}  // namespace

ResultBlob WriteCurvePairBlock(const std::array<float, 4>& values, std::uint8_t inputsWithoutSignal,
                               const AudioFormat& format, const FRData* data, std::int32_t& size)
{
    const int n = data != nullptr && data->curveCount > 0 ? data->pointCount : 0;
    const auto points = static_cast<std::size_t>(n);
    // The 44 fixed bytes are 16 for the values, 4 for the input mask, 20 for the format and 4 for
    // the count; 100 points make 644 bytes.
    BlobWriter writer(CurvePairBlockBytes(points));
    writer.PutFloats(values.data(), values.size());
    writer.PutInputsWithoutSignal(inputsWithoutSignal);
    writer.PutFormat(format);
    writer.PutInt32(n);
    if (n > 0) {
        writer.PutFrequencies(data->freq, points);
        writer.PutCurveLevels(data->curves[0], points);
        writer.PutCurveLevels(data->curves[std::min(1, data->curveCount - 1)], points);
    }
    return writer.Finish(size);
}

CurvePairBlock ReadCurvePairBlock(const std::uint8_t* blob, std::int32_t size, int maxPoints)
{
    CurvePairBlock block;
    BlobReader reader(blob, size);
    std::int32_t n = 0;
    reader.GetFloats(block.values.data(), block.values.size());
    reader.GetInputsWithoutSignal(block.inputsWithoutSignal);
    reader.GetFormat(block.format);
    reader.GetInt32(n);
    const auto points = static_cast<std::size_t>(n);
    // The axis and curve 0 must be present; nothing is allocated before this check.
    if (!reader.ok() || n < 1 || n > maxPoints || !reader.Has(4 * points))
        return block;

    auto data = std::make_unique<FRData>(2, n, static_cast<float>(block.format.sampleRate));
    reader.GetFrequencies(data->freq, points);
    // Compares with the neighbour already corrected, so the wrap carries on along the axis: 65000,
    // 4464, 9464 becomes 65000, 70000, 75000.
    for (int i = 1; i < n; ++i)
        if (data->freq[i] < data->freq[i - 1])
            data->freq[i] += 65536.0f;
    reader.GetCurveLevels(data->curves[0], points);
    // A block that ends early leaves curve 1 at zeros, yet curve 0 is still returned.
    block.secondCurveStored = reader.GetCurveLevels(data->curves[1], points) &&
                              std::fabs(data->curves[1][0] - kMissingCurveMarkDb) > 1.0f;
    block.curves = std::move(data);
    return block;
}
