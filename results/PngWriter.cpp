/*
 * Turns an image into a PNG in memory and then puts it on disk in one replacement. MakePlan
 * converts the pixels once, to palette indices or RGB rows, and every encoding reads that same
 * plan. EncodeToMemory runs libpng through EncodePng on a memory stream, and RunPngTrials repeats
 * this with different filters and strategies to find the smallest result. The trials share one
 * byte buffer, so the encoding that is to be kept must be the last one that succeeds.
 */
#include "results/PngWriter.h"

#include "engine/files/FileIo.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr long long kNoSize = 1000000000LL;  // a trial that cannot be measured never wins
constexpr int kFilterTable[6] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP,
                                 PNG_FILTER_AVG, PNG_FILTER_PAETH, PNG_ALL_FILTERS};

// The image as PNG rows: palette indices (one byte per pixel, packed by libpng) or RGB bytes.
struct PngPlan {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
    std::vector<png_byte> bytes;
    // Pointers into bytes, one per row. Moving the plan keeps them valid, but a copy's rows would
    // still point into the bytes of the plan it was copied from.
    std::vector<png_bytep> rows;
};

png_byte ToByte(float v)
{
    // Written as a negated comparison so that a NaN also becomes 0.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    // Rounds to nearest: 1.5 becomes 2. As v is below 255 here, the sum stays below 256 and fits
    // the byte.
    return static_cast<png_byte>(v + 0.5f);
}

PngPlan MakePlan(const RgbImage& image)
{
    PngPlan plan;
    plan.width = image.width;
    plan.height = static_cast<std::uint32_t>(image.height);
    const std::size_t w = image.width, h = plan.height;
    std::vector<png_byte> rgb(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            png_byte* p = &rgb[(y * w + x) * 3];
            p[0] = ToByte(image.redRows[y][x]);
            p[1] = ToByte(image.greenRows[y][x]);
            p[2] = ToByte(image.blueRows[y][x]);
        }

    // Palette in the order colours are first met; the left neighbour's entry is tried first.
    std::vector<png_byte> indices(w * h);
    std::unordered_map<std::uint32_t, int> entryOf;
    bool fits = true;
    for (std::size_t y = 0; y < h && fits; ++y) {
        // Each row starts by trying entry 0, as its first pixel has no left neighbour.
        int previous = 0;
        for (std::size_t x = 0; x < w; ++x) {
            const png_byte* p = &rgb[(y * w + x) * 3];
            // One byte per channel, so different colours never share a key: red 255, green 128,
            // blue 0 gives 0x0080FF.
            const std::uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16);
            int entry;
            // The conditional yields a copy whose life the reference extends, so the push_back
            // below cannot leave hint dangling. The emptiness test matters for the very first
            // pixel, when there is no entry 0 yet.
            const png_color& hint = plan.palette.empty() ? png_color{} : plan.palette[previous];
            if (!plan.palette.empty() && hint.red == p[0] && hint.green == p[1] && hint.blue == p[2]) {
                entry = previous;
            } else if (auto it = entryOf.find(key); it != entryOf.end()) {
                entry = it->second;
            } else if (plan.palette.size() < 256) {
                entry = static_cast<int>(plan.palette.size());
                entryOf.emplace(key, entry);
                plan.palette.push_back({p[0], p[1], p[2]});
            } else {
                // The 257th colour ends both loops, the outer one through fits. The partly filled
                // indices are then dropped in favour of the RGB bytes.
                fits = false;
                break;
            }
            indices[y * w + x] = static_cast<png_byte>(entry);
            previous = entry;
        }
    }

    std::size_t rowBytes;
    if (fits) {
        const std::size_t n = plan.palette.size();
        // The smallest depth that can number all entries: 5 colours need 4 bits, 17 need 8.
        plan.bitDepth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
        plan.colorType = PNG_COLOR_TYPE_PALETTE;
        plan.bytes = std::move(indices);
        rowBytes = w;
    } else {
        // Bit depth and colour type keep their defaults of 8 and RGB here.
        plan.palette.clear();
        plan.bytes = std::move(rgb);
        rowBytes = w * 3;
    }
    plan.rows.resize(h);
    // Must follow the move into plan.bytes, since the pointers refer to that buffer.
    for (std::size_t y = 0; y < h; ++y)
        plan.rows[y] = plan.bytes.data() + y * rowBytes;
    return plan;
}

// libpng's error callback: returns to the setjmp of EncodePng. Nothing is printed.
[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void PngWarningHandler(png_structp, png_const_charp) {}

// Encodes the plan into the open file. Only plain C data lives in this frame, so libpng's
// longjmp out of a failing call skips no destructor.
int EncodePng(std::FILE* file, const PngPlan* plan, int filterMask, int zStrategy)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
    if (png == nullptr)
        return kPngLibraryFailed;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return kPngLibraryFailed;
    }
    // Returns 0 when armed and 1 when PngErrorHandler jumps back. It has to come before the first
    // libpng call below that can fail, and png and info are not changed between here and such a
    // jump, so both can still be destroyed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return kPngLibraryFailed;
    }
    png_set_IHDR(png, info, plan->width, plan->height, plan->bitDepth, plan->colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (plan->colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, plan->palette.data(), static_cast<int>(plan->palette.size()));
    png_init_io(png, file);
    png_set_rows(png, info, const_cast<png_bytepp>(plan->rows.data()));
    png_set_filter(png, 0, filterMask);
    png_set_compression_strategy(png, zStrategy);
    png_set_compression_level(png, 9);
    // Packing squeezes the one-byte indices into the chosen depth, for example two pixels to a
    // byte at 4 bits. Without it libpng would take the rows as already packed.
    png_write_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
    png_destroy_write_struct(&png, &info);
    return kPngWritten;
}

// One encoding of the plan into memory; bytes holds the PNG file after kPngWritten.
int EncodeToMemory(const PngPlan& plan, int filter, int strategy, std::string& bytes)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    if (stream == nullptr)
        return kPngLibraryFailed;
    const int result = EncodePng(stream, &plan, PngFilterMask(filter), strategy == 1 ? Z_FILTERED : Z_DEFAULT_STRATEGY);
    // The stream's data and size are only settled by a flush or close, so the close comes before
    // they are read. A failed close counts as a failed encoding.
    const bool closed = std::fclose(stream) == 0;
    const bool ok = result == kPngWritten && closed;
    // On failure bytes keeps the previous successful encoding.
    if (ok)
        bytes.assign(data, size);
    // The buffer of open_memstream belongs to the caller, also after a failed encoding.
    std::free(data);
    return ok ? kPngWritten : (result == kPngWritten ? kPngLibraryFailed : result);
}

void Report(const PngProgress& progress, float percent)
{
    // Calling an empty std::function would throw.
    if (progress)
        progress(percent);
}

}  // namespace

int PngFilterMask(int filter)
{
    // Masks pass through unchanged because libpng's single filter bits start at 8, above the
    // table's indices.
    return filter >= 0 && filter <= 5 ? kFilterTable[filter] : filter;
}

int RunPngTrials(const std::function<int(int filter, int strategy)>& write,
                 const std::function<long long()>& fileSize, const PngProgress& progress)
{
    long long sizes[12];
    long long best = kNoSize;
    int bestFilter = 5, bestStrategy = 0;
    for (int k = 0; k < 12; ++k) {
        // Fourteen parts: twelve trials, the combined filter and the final write.
        Report(progress, k * 100.0f / 14.0f);
        // Trial 8, for example, is filter 2 with strategy 1.
        const int result = write(k % 6, k / 6);
        sizes[k] = result == kPngWritten ? fileSize() : kNoSize;
        // The strict comparison lets the earlier trial win a tie. If every trial fails, the
        // starting choice of filter 5 and strategy 0 stands.
        if (sizes[k] < best) {
            best = sizes[k];
            bestFilter = k % 6;
            bestStrategy = k / 6;
        }
    }
    Report(progress, 12 * 100.0f / 14.0f);

    if (bestFilter >= 1 && bestFilter <= 4) {
        // Stays 5, all filters, when no other single filter could be measured.
        int second = 5;
        long long secondSize = kNoSize;
        for (int f = 1; f <= 4; ++f) {
            const long long s = sizes[bestStrategy * 6 + f];
            if (f != bestFilter && s < secondSize) {
                second = f;
                secondSize = s;
            }
        }
        // Sub and up combine to 0x10 | 0x20 = 0x30, which write receives in place of a table
        // index.
        const int mask = PngFilterMask(second) | PngFilterMask(bestFilter);
        // A smaller combination is already the last thing written, so nothing needs to be written
        // again.
        if (write(mask, bestStrategy) == kPngWritten && fileSize() < best)
            return kPngWritten;
    }
    Report(progress, 100.0f);
    // The output now holds some later attempt, so the best one has to be made again.
    return write(bestFilter, bestStrategy);
}

// The trials are encoded in memory; only the final image reaches the disk, through a temporary
// file renamed over the target, so a failed export leaves an existing file as it was.
int WritePng(const char* path, const RgbImage& image, bool optimise, int filter, int strategy,
             const PngProgress& progress)
{
    ReplacingFile file;
    // Opening first means that a target that cannot be created is reported before any pixel is
    // converted.
    if (path == nullptr || !file.Open(path))
        return file.Failure() == OpenFailure::kNameTooLong ? kPngNameTooLong : kPngCannotCreate;
    const PngPlan plan = MakePlan(image);
    std::string bytes;  // the last successful encoding, which the trials end with
    // RunPngTrials asks for the size only after a successful write, so bytes.size() is the size of
    // that trial.
    const int result =
        optimise ? RunPngTrials([&](int f, int s) { return EncodeToMemory(plan, f, s, bytes); },
                                [&] { return static_cast<long long>(bytes.size()); }, progress)
                 : EncodeToMemory(plan, filter, strategy, bytes);
    if (result != kPngWritten)
        return result;
    return file.Write(bytes.data(), bytes.size()) && file.Commit() ? kPngWritten : kPngLibraryFailed;
}
