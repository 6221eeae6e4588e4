/*
 * Turns results into what one column shows: copies them in, labels them with the column's name and
 * words their sampling mode. FirstChars and CharCount both step through text with CharBytes, so a
 * cut and a count agree. Storing neither names the copies nor renews samplingMode; NameResults and
 * RefreshSamplingMode do that afterwards.
 */
#include "results/ResultSlot.h"

#include <cstdio>

#include "core/LanguageTexts.h"
#include "core/TextEncoding.h"
#include "engine/slots/ResultCopy.h"

namespace {

// Length in bytes of the UTF-8 character starting at text[i]; 1 for a stray byte.
std::size_t CharBytes(const std::string& text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A sequence that would run past the end counts as one byte, so no caller steps beyond the
    // text: a lead byte 0xE2 asks for three bytes, and with two left it stands alone.
    if (i + n > text.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

}  // namespace

std::string FirstChars(const std::string& text, int maxChars)
{
    std::size_t i = 0;
    for (int chars = 0; i < text.size() && chars < maxChars; ++chars)
        i += CharBytes(text, i);
    return text.substr(0, i);
}

int CharCount(const std::string& text)
{
    int chars = 0;
    for (std::size_t i = 0; i < text.size(); ++chars)
        i += CharBytes(text, i);
    return chars;
}

void NameResult(TestData& result, const std::string& text)
{
    // One byte stays free for the terminator, so a 128-byte field takes at most 127 bytes of text.
    result.SetName(std::string(CutUtf8(text, sizeof result.name - 1)).c_str());
}

std::string EmptySlotName() { return TextOr(487, kEmptySlotName); }

std::string SamplingModeText(const AudioFormat& format)
{
    // Rates as the main window lists them: 44.1 kHz, not 44.
    char rate[32];
    // 44100 leaves a remainder of 100 and becomes 44.1; 96000 divides evenly and becomes 96.
    if (format.sampleRate % 1000 == 0)
        std::snprintf(rate, sizeof rate, "%d", format.sampleRate / 1000);
    else
        std::snprintf(rate, sizeof rate, "%.1f", format.sampleRate / 1000.0);
    switch (format.formatCode) {
    case 8:
    case 16:
    case 24:
    case 32:
        return FormatTextFrom(TextOr(497, "%d-bit, %s kHz"), "%d%s", format.formatCode, rate);
    case kFormatFloat32:
        return FormatTextFrom(TextOr(498, "32-bit float, %s kHz"), "%s", rate);
    default:
        return std::string(rate) + " kHz";
    }
}

bool ResultSlot::HasResults() const
{
    for (const auto& r : results)
        if (r)
            return true;
    return false;
}

void ResultSlot::Store(const ResultPointers& from, const SlotParams& runRecord, bool addMode)
{
    // The pointers must not refer to results this slot owns, because rows are released here before
    // the copies are made.
    for (std::size_t row = 0; row < results.size(); ++row)
        if (!addMode || from[row] != nullptr)
            results[row].reset();
    for (std::size_t row = 0; row < results.size(); ++row)
        if (from[row] != nullptr)
            results[row] = CopyResult(*from[row]);
    params = runRecord;
}

void ResultSlot::NameResults()
{
    for (const auto& r : results)
        if (r)
            NameResult(*r, name);
}

void ResultSlot::RefreshSamplingMode()
{
    samplingMode.clear();
    for (const auto& r : results) {
        if (r) {
            samplingMode = SamplingModeText(r->format);
            return;
        }
    }
}
