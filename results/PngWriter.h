#pragma once
// Writes an RgbImage as a PNG file: an indexed-colour image (1, 2, 4 or 8 bits) when it has at
// most 256 colours, else 8-bit RGB; optionally after twelve trial writes that pick the filter and
// compression strategy giving the smallest file.
#include <functional>

#include "results/RgbImage.h"

// Progress in percent; may be empty.
using PngProgress = std::function<void(float percent)>;

// Results of WritePng.
constexpr int kPngWritten = 0;
constexpr int kPngCannotCreate = 1;
constexpr int kPngLibraryFailed = 2;
constexpr int kPngNameTooLong = 3;  // the name is longer than its folder takes

// filter: 0..5 index into the filter table (none, sub, up, average, Paeth, all five) or, above
// 5, a libpng filter mask itself; strategy: 0 zlib's default, 1 zlib's filtered strategy.
// With optimise, filter and strategy are ignored and the file is written 13 or 14 times.
// Returns kPngWritten only when the file on disk is a complete PNG of the image.
int WritePng(const char* path, const RgbImage& image, bool optimise, int filter, int strategy,
             const PngProgress& progress = {});

// The trial search of the optimised write, over any writer: write(filter, strategy) writes the
// file and returns a WritePng result; fileSize() reads the file's size (1e9 when it cannot be
// opened). Tries filters 0..5 with strategy 0, then with strategy 1; a trial that failed counts
// as 1e9 bytes; the earlier trial wins a tie. When the best is a single filter (1..4), the best
// and the second-best single filter of that strategy are combined once and kept when the
// combination writes successfully and is smaller. Otherwise the best trial is written again and
// that write's result returned.
int RunPngTrials(const std::function<int(int filter, int strategy)>& write,
                 const std::function<long long()>& fileSize, const PngProgress& progress);

// The libpng filter mask of a filter argument (table entry for 0..5, the value itself above).
int PngFilterMask(int filter);
