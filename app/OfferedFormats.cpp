/*
 * Turns the zero-ended rate and format lists of a device record into text and explains a refused
 * stream format. NotOfferedText cuts both lists at their first zero and looks up the format's rate
 * and code; when one is not found, it puts both whole lists into one sentence.
 */
#include "app/OfferedFormats.h"

#include <cstdio>
#include <vector>

#include "core/LanguageTexts.h"

namespace {

constexpr std::int32_t kFloatCode = 33;
// "%s kHz": a rate in kHz, in the language loaded.
constexpr int kRateEntry = 607;

// The entries of a zero-ended list of 16.
std::vector<std::int32_t> Entries(const std::int32_t (&list)[16])
{
    std::vector<std::int32_t> entries;
    for (const std::int32_t v : list) {
        // A list that fills all 16 places has no ending zero; the loop then stops at the array's
        // end.
        if (v == 0)
            break;
        entries.push_back(v);
    }
    return entries;
}

bool Contains(const std::vector<std::int32_t>& list, std::int32_t value)
{
    for (const std::int32_t v : list)
        if (v == value)
            return true;
    return false;
}

std::string SampleFormatList(const std::vector<std::int32_t>& codes)
{
    std::string text;
    for (const std::int32_t code : codes) {
        const std::string name = code == kFloatCode ? Text(506) : FormatText(505, "%d", code);
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace

std::string RateText(std::int32_t rate)
{
    char number[32];
    // Dividing by 1000.0 keeps the fraction and %g drops trailing zeros: 44100 gives "44.1", 48000
    // gives "48".
    std::snprintf(number, sizeof number, "%g", rate / 1000.0);
    return FormatTextFrom(TextOr(kRateEntry, "%s kHz"), "%s", number);
}

std::string RatesText(const std::int32_t (&rates)[16])
{
    std::string text;
    for (const std::int32_t rate : Entries(rates))
        text += (text.empty() ? "" : ", ") + RateText(rate);
    return text;
}

std::string NotOfferedText(const DeviceInfo& device, const AudioFormat& format)
{
    const std::vector<std::int32_t> rates = Entries(device.sampleRates);
    const std::vector<std::int32_t> codes = Entries(device.sampleFormats);
    // One empty list is enough, since a stream format needs both a rate and a code.
    if (rates.empty() || codes.empty())
        return Text(507);
    if (Contains(rates, format.sampleRate) && Contains(codes, format.formatCode))
        return {};
    return FormatText(504, "%s%s", RatesText(device.sampleRates).c_str(), SampleFormatList(codes).c_str());
}
