/*
 * Builds a plain-text report by appending to one string, section by section, and cuts finished
 * text to fit a caller's fixed buffer. Lines with values pass through a bounded formatter, while
 * fixed text is appended directly. The client is queried only after its null check.
 */
#include "plugins/asio/AsioReport.h"

#include "plugins/asio/AsioSampleConverters.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kReportRates[] = {8000,  11025, 16000,  22050,  32000,  44100, 48000,
                                88200, 96000, 176400, 192000, 352800, 384000};

void Add(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Add(std::string& text, const char* format, ...)
{
    // Holds the longest line built here: names are capped at 500 characters, which leaves about
    // 100 for the text around them.
    char line[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
}

void AddChannels(std::string& text, const char* heading, const std::vector<std::string>& names)
{
    text += heading;
    for (std::size_t i = 0; i < names.size(); ++i)
        Add(text, " channel: %d (%.500s) - %s\n", static_cast<int>(i), names[i].c_str(),
            AsioSampleTypeName(kAsioFloat32LSB));
}

}  // namespace

std::string DriverReport(const std::string& serverName, const JackClient* client)
{
    std::string text;
    Add(text, "Device: %.500s\n\n", serverName.c_str());
    text += "Features:\n";
    if (!client)
        return text;
    Add(text, "Input channels: %d\n", client->InputCount());
    Add(text, "Output channels: %d\n", client->OutputCount());
    Add(text, "Input latency: %u\n", client->InputLatency().max);
    Add(text, "Output latency: %u\n", client->OutputLatency().max);
    // Read once so the three sizes agree; with minimum equal to maximum there is no step between
    // sizes to report.
    const std::uint32_t buffer = client->BufferSize();
    Add(text, "Min buffer size: %u\n", buffer);
    Add(text, "Max buffer size: %u\n", buffer);
    Add(text, "Preferred buffer size: %u\n", buffer);
    text += "Granularity: 0\n";
    text += "Output ready call - not supported\n";
    text += "Sample rate:\n";
    for (const int rate : kReportRates) {
        // Only the rate the server runs at now counts: at 48000, the 44100 line says "not
        // supported".
        const char* answer = static_cast<std::uint32_t>(rate) == client->SampleRate() ? "supported" : "not supported";
        // The extra space lines the answer for 8000 up with those of the five-digit rates.
        if (rate < 10000)
            Add(text, " %d Hz -  %s\n", rate, answer);
        else
            Add(text, " %d Hz - %s\n", rate, answer);
    }
    AddChannels(text, "Input channels:\n", client->InputNames());
    AddChannels(text, "Output channels:\n", client->OutputNames());
    return text;
}

void CopyReport(const std::string& text, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    // Keeps one character for the terminator: size 8 and a 10-character text copy 7 and end at
    // buffer[7].
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}
