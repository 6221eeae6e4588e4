#pragma once
// Why a device refused a stream format, told from the record its plug-in filled: the rates and
// sample formats the record offers, when the format is not among them.
#include <cstdint>
#include <string>

#include "core/AudioFormat.h"
#include "plugins/PluginApi.h"

// Empty when the record offers the format's rate and format code; otherwise a sentence that
// names what it offers (entries 504 to 507), or that it offers nothing.
std::string NotOfferedText(const DeviceInfo& device, const AudioFormat& format);

// A sample rate as the rate lists name it, in the language loaded: "44.1 kHz", "48 kHz".
std::string RateText(std::int32_t rate);
// The rates of a device record's zero-ended list, named as RateText does, comma-separated:
// "44.1 kHz, 48 kHz". Every message that lists rates uses it.
std::string RatesText(const std::int32_t (&rates)[16]);
