#pragma once
// Why a device refused a stream format, told from the record its plug-in filled: the rates and
// sample formats the record offers, when the format is not among them.
#include <string>

#include "core/AudioFormat.h"
#include "plugins/PluginApi.h"

// Empty when the record offers the format's rate and format code; otherwise a sentence that
// names what it offers (entries 504 to 507), or that it offers nothing.
std::string NotOfferedText(const DeviceInfo& device, const AudioFormat& format);
