#pragma once
// The spectrum part of the ResultBlobs of the noise, dynamic range, THD and intermodulation
// results: int32 N (the transform size), then the spectrum level codes of the left row and of
// the right row, B = N/2 + 1 codes each.
#include <cstddef>
#include <memory>

#include "engine/results/ResultBlob.h"
#include "engine/results/ResultContainers.h"

// The largest transform size a results file may hold for these results.
constexpr int kMaxStoredFftSize = 65536;

// Bytes of the spectrum part for a transform of size n: 4 + 4B.
std::size_t SpectrumPairBytes(int n);

// Writes N and rows 0 and 1 of the spectrum. Without a spectrum N is written as 0 and no codes
// follow, which the reader refuses.
void PutSpectrumPair(BlobWriter& writer, const SpectrumData* spectrum);

// Reads the spectrum part into a new two-row SpectrumData at sampleRate; null, with nothing
// allocated, when N lies outside 2 .. kMaxStoredFftSize or the block ends before the 4B bytes
// of codes that N implies.
std::unique_ptr<SpectrumData> GetSpectrumPair(BlobReader& reader, float sampleRate);
