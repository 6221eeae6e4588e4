/*
 * Feeds arbitrary bytes to the two readers of stored results and traps when what they return
 * breaks a rule the rest of the program can rely on. Each entry writes its input to a file, lets
 * the reader fill a fresh result array, then checks the slots. A refused input is a normal
 * outcome; only a malformed result stops the process. The counters of accepted inputs live as long
 * as the process, so a caller can tell whether its inputs got past the readers at all.
 */
#include "tests/fuzz/FuzzResultsFiles.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/TextEncoding.h"
#include "engine/slots/MicrophoneData.h"
#include "engine/slots/ResultsFile.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/noise/TestDataNoise.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"
#include "tests/fuzz/FuzzInputFile.h"

namespace {

long savAccepted = 0;
long microphoneAccepted = 0;

// Unlike assert, this also stops the process in builds that define NDEBUG, so a broken rule shows
// up as a crash.
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckName(const TestData& r)
{
    // strnlen returns the full array size when there is no terminator, so the next check fails for
    // an unterminated name before the text is examined.
    const std::size_t n = strnlen(r.name, sizeof r.name);
    Check(n < sizeof r.name);
    Check(IsValidUtf8(std::string_view(r.name, n)));
}

// inputSize is the size recorded in the result, which the caller has already held to the length of
// the whole input. With 100 points the block must have at least 60 + 400 = 460 bytes.
void CheckFr(const TestDataFR& r, std::size_t inputSize)
{
    Check(r.curves != nullptr);
    const FRData& c = *r.curves;
    Check(c.curveCount == 2 && c.pointCount >= 1 && c.pointCount <= TestDataFR::kMaxStoredPoints);
    // Never more points than the bytes of the block hold.
    Check(60 + 4 * static_cast<std::size_t>(c.pointCount) <= inputSize);
    for (int i = 0; i < c.pointCount; ++i) {
        // Written as ranges that must hold, these comparisons also reject NaN, which compares
        // false with everything.
        Check(c.freq[i] >= 0.0f && c.freq[i] < 131072.0f);
        Check(c.curves[0][i] >= -200.0f && c.curves[0][i] <= 102.5f);
        Check(c.curves[1][i] >= -200.0f && c.curves[1][i] <= 102.5f);
    }
}

// A frequency-response result on the 48 kHz tone axis, the source of microphone responses.
const TestDataFR& MicrophoneSource()
{
    // Built on first use and shared by later calls as a const reference. The axis is geometric,
    // 4.354, then about 4.648, and so on, and both curves are flat at zero.
    static const std::unique_ptr<TestDataFR> source = [] {
        auto r = std::make_unique<TestDataFR>();
        r->curves = std::make_unique<FRData>(2, 136, 48000.0f);
        for (int i = 0; i < 136; ++i) {
            r->curves->freq[i] = 4.354f * std::pow(1.0676f, static_cast<float>(i));
            r->curves->curves[0][i] = r->curves->curves[1][i] = 0.0f;
        }
        return r;
    }();
    return *source;
}

}  // namespace

long SavFileFuzzAccepted() { return savAccepted; }
long MicrophoneFileFuzzAccepted() { return microphoneAccepted; }

int FuzzReadSavFile(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FuzzInputPath("sav", data, size);
    ResultArray results;
    SlotParams params;
    // The result only feeds the counter. The slots are checked either way, so a failed read must
    // also leave each slot null or well formed.
    const bool ok = ReadSavFile(path.c_str(), results, params, false);
    savAccepted += ok;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const TestData* r = results[i].get();
        if (r == nullptr)
            continue;
        // The sign is tested first, because a negative size cast to size_t would become a huge
        // number.
        Check(r->size > 0 && static_cast<std::size_t>(r->size) <= size);
        CheckName(*r);
        Check(r->rating >= 0 && r->rating <= 5);
        Check(strnlen(r->summary, sizeof r->summary) < sizeof r->summary);
        // The slot index decides which concrete type must be there; dynamic_cast gives null for
        // any other type, which the checks turn into a trap.
        if (i == 0) {
            const auto* fr = dynamic_cast<const TestDataFR*>(r);
            Check(fr != nullptr);
            CheckFr(*fr, static_cast<std::size_t>(r->size));
        } else if (i == 1) {
            const auto* noise = dynamic_cast<const TestDataNoise*>(r);
            Check(noise != nullptr && noise->spectrum != nullptr);
            Check(noise->spectrum->fftSize >= 2 && noise->spectrum->fftSize <= 65536);
        } else if (i == 2) {
            const auto* dr = dynamic_cast<const TestDataDR*>(r);
            Check(dr != nullptr && dr->spectrum != nullptr);
            Check(dr->spectrum->fftSize >= 2 && dr->spectrum->fftSize <= 65536);
        } else if (i == 3) {
            const auto* thd = dynamic_cast<const TestDataTHD*>(r);
            Check(thd != nullptr && thd->spectrum != nullptr);
            Check(thd->spectrum->fftSize >= 2 && thd->spectrum->fftSize <= 65536);
        } else if (i == 4) {
            const auto* imd = dynamic_cast<const TestDataIMD*>(r);
            Check(imd != nullptr && imd->spectrum != nullptr);
            Check(imd->spectrum->fftSize >= 2 && imd->spectrum->fftSize <= 65536);
        } else if (i == 5 || i == 6) {
            const auto* ct = dynamic_cast<const TestDataCT*>(r);
            const auto* swept = dynamic_cast<const TestDataImdSwept*>(r);
            // One of the two casts is expected to be null. This check must come before the next
            // line, which dereferences the pointer that belongs to the slot.
            Check((i == 5 && ct != nullptr) || (i == 6 && swept != nullptr));
            // For 100 points the check below asks for 52 + 600 = 652 bytes.
            const FRData* c = i == 5 ? ct->curves : swept->curves;
            // Never more points than the bytes of the block hold.
            Check(c != nullptr && c->pointCount >= 1 &&
                  52 + 6 * static_cast<std::size_t>(c->pointCount) <= static_cast<std::size_t>(r->size));
        } else if (i == 7 || i == 8) {
            const auto* frs = dynamic_cast<const TestDataFRS*>(r);
            const auto* thdAc = dynamic_cast<const TestDataThdAc*>(r);
            Check((i == 7 && frs != nullptr) || (i == 8 && thdAc != nullptr));
            const FRData* c = i == 7 ? frs->curves.get() : thdAc->curves.get();
            // Each type has its own point limit; the size check is shared, so 100 points need at
            // least 400 bytes.
            const int limit = i == 7 ? TestDataFRS::kMaxStoredPoints : TestDataThdAc::kMaxStoredPoints;
            // The axis and curve 0 at least are in the block.
            Check(c != nullptr && c->pointCount >= 1 && c->pointCount <= limit &&
                  4 * static_cast<std::size_t>(c->pointCount) <= static_cast<std::size_t>(r->size));
        } else {
            Check(false);  // the impulse response is never stored
        }
    }
    return 0;
}

int FuzzLoadMicrophoneData(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FuzzInputPath("mdf", data, size);
    ResultArray results;
    const bool ok = LoadMicrophoneData(path.c_str(), results, MicrophoneSource());
    // A microphone response may fill slot 0 only.
    for (std::size_t i = 1; i < results.size(); ++i)
        Check(results[i] == nullptr);
    // Success and a filled slot 0 must go together, so a failed load may not leave a result
    // behind.
    Check(ok == (results[0] != nullptr));
    if (!ok)
        return 0;
    ++microphoneAccepted;
    const auto* r = dynamic_cast<const TestDataFR*>(results[0].get());
    // The count must equal that of the source axis, which also keeps the loops below within the
    // points.
    Check(r != nullptr && r->curves != nullptr && r->curves->pointCount == 136);
    CheckName(*r);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 136; ++i)
            Check(std::isfinite(r->curves->curves[c][i]));
    return 0;
}

#if defined(QUON_FUZZ_SAV)
// A build picks one entry by macro. With neither defined there is no fuzzer entry point, and the
// two functions above can be called directly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzReadSavFile(data, size);
}
#elif defined(QUON_FUZZ_MDF)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzLoadMicrophoneData(data, size);
}
#endif
