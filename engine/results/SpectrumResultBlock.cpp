/*
 * Packs a spectrum result into one block and unpacks it again, field by field in the same order on
 * both sides. The number of pairs and zeroWords are not stored, so writer and reader must be
 * called with the same values. The reader gathers everything in locals and hands it over only once
 * the spectrum has been read too.
 */
#include "engine/results/SpectrumResultBlock.h"

#include <algorithm>
#include <vector>

#include "engine/results/SpectrumPairBlob.h"

ResultBlob WriteSpectrumResultBlock(std::span<const ValuePair> pairs, int zeroWords,
                                    std::uint8_t inputsWithoutSignal, const AudioFormat& format, const SpectrumData* spectrum,
                                    std::int32_t& size)
{
    const int n = spectrum != nullptr ? spectrum->fftSize : 0;
    // Eight bytes per pair of floats and four per word: 3 pairs and 2 words take 24 + 8 bytes
    // before the format.
    const std::size_t head = 8 * pairs.size() + 4 * static_cast<std::size_t>(zeroWords) + sizeof format;
    BlobWriter writer(head + SpectrumPairBytes(n));
    for (const ValuePair& pair : pairs)
        writer.PutFloats(pair.data(), pair.size());
    // Stops one word short, because the last one carries inputsWithoutSignal: zeroWords = 3 writes
    // two reserved words, then that one.
    for (int i = 0; i + 1 < zeroWords; ++i)
        writer.PutReserved();
    if (zeroWords > 0)
        writer.PutInputsWithoutSignal(inputsWithoutSignal);
    writer.PutFormat(format);
    PutSpectrumPair(writer, spectrum);
    return writer.Finish(size);
}

bool ReadSpectrumResultBlock(const std::uint8_t* blob, std::int32_t size, std::span<ValuePair> pairs,
                             int zeroWords, std::uint8_t& inputsWithoutSignal, AudioFormat& format,
                             std::unique_ptr<SpectrumData>& spectrum)
{
    BlobReader reader(blob, size);
    std::vector<ValuePair> read(pairs.size());
    AudioFormat stored{};
    std::uint8_t withoutSignal = 0;
    for (ValuePair& pair : read)
        reader.GetFloats(pair.data(), pair.size());
    if (zeroWords > 0) {
        reader.Skip(4 * static_cast<std::size_t>(zeroWords - 1));
        reader.GetInputsWithoutSignal(withoutSignal);
    }
    reader.GetFormat(stored);
    if (!reader.ok())
        return false;
    // The format has to be read first, as its sample rate fixes the bin width of the rows.
    std::unique_ptr<SpectrumData> rows = GetSpectrumPair(reader, static_cast<float>(stored.sampleRate));
    if (!rows)
        return false;
    std::copy(read.begin(), read.end(), pairs.begin());
    inputsWithoutSignal = withoutSignal;
    format = stored;
    spectrum = std::move(rows);
    return true;
}
