#pragma once
// Small pieces the plug-ins share (Guarded is in plugins/PluginExports.h).
#include <cstddef>
#include <cstring>

// Appends text to the zero-terminated field of `size` bytes, cut to fit.
inline void AppendDeviceText(char* field, std::size_t size, const char* text)
{
    const std::size_t used = strnlen(field, size - 1);
    std::strncat(field + used, text, size - 1 - used);
}
