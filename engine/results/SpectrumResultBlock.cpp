#include "engine/results/SpectrumResultBlock.h"

#include <algorithm>
#include <vector>

#include "engine/results/SpectrumPairBlob.h"

ResultBlob WriteSpectrumResultBlock(std::span<const ValuePair> pairs, int zeroWords,
                                    const AudioFormat& format, const SpectrumData* spectrum,
                                    std::int32_t& size)
{
    const int n = spectrum != nullptr ? spectrum->fftSize : 0;
    const std::size_t head = 8 * pairs.size() + 4 * static_cast<std::size_t>(zeroWords) + sizeof format;
    BlobWriter writer(head + SpectrumPairBytes(n));
    for (const ValuePair& pair : pairs)
        writer.PutFloats(pair.data(), pair.size());
    for (int i = 0; i < zeroWords; ++i)
        writer.PutReserved();
    writer.PutFormat(format);
    PutSpectrumPair(writer, spectrum);
    return writer.Finish(size);
}

bool ReadSpectrumResultBlock(const std::uint8_t* blob, std::int32_t size, std::span<ValuePair> pairs,
                             int zeroWords, AudioFormat& format, std::unique_ptr<SpectrumData>& spectrum)
{
    BlobReader reader(blob, size);
    std::vector<ValuePair> read(pairs.size());
    AudioFormat stored{};
    for (ValuePair& pair : read)
        reader.GetFloats(pair.data(), pair.size());
    reader.Skip(4 * static_cast<std::size_t>(zeroWords));
    reader.GetFormat(stored);
    if (!reader.ok())
        return false;
    std::unique_ptr<SpectrumData> rows = GetSpectrumPair(reader, static_cast<float>(stored.sampleRate));
    if (!rows)
        return false;
    std::copy(read.begin(), read.end(), pairs.begin());
    format = stored;
    spectrum = std::move(rows);
    return true;
}
