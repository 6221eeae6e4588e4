/*
 * Sizes, writes and reads the stored form of a two-row spectrum. Size, reader and SpectrumData
 * each derive the bin count as N/2 + 1, so the three must change together.
 */
#include "engine/results/SpectrumPairBlob.h"

#include <cstdint>

std::size_t SpectrumPairBytes(int n)
{
    // Two rows of two-byte codes: n = 8 gives 5 bins and 4 + 2 * 2 * 5 = 24 bytes.
    const std::size_t bins = static_cast<std::size_t>(n / 2 + 1);
    return 4 + 2 * 2 * bins;
}

void PutSpectrumPair(BlobWriter& writer, const SpectrumData* spectrum)
{
    // Fewer than two rows counts as no spectrum, since rows[1] is read below.
    if (spectrum == nullptr || spectrum->rowCount < 2) {
        writer.PutInt32(0);
        return;
    }
    writer.PutInt32(spectrum->fftSize);
    const auto bins = static_cast<std::size_t>(spectrum->binCount);
    writer.PutSpectrumLevels(spectrum->rows[0], bins);
    writer.PutSpectrumLevels(spectrum->rows[1], bins);
}

std::unique_ptr<SpectrumData> GetSpectrumPair(BlobReader& reader, float sampleRate)
{
    std::int32_t n = 0;
    if (!reader.GetInt32(n) || n < 2 || n > kMaxStoredFftSize)
        return nullptr;
    const auto bins = static_cast<std::size_t>(n / 2 + 1);
    if (!reader.Has(2 * 2 * bins))
        return nullptr;
    auto spectrum = std::make_unique<SpectrumData>(2, n, sampleRate);
    reader.GetSpectrumLevels(spectrum->rows[0], bins);
    reader.GetSpectrumLevels(spectrum->rows[1], bins);
    return spectrum;
}
