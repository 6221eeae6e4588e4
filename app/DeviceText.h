#pragma once
// Text fields of the device records that plug-ins fill: read up to their first zero byte and
// never beyond the field, whatever the plug-in wrote.
#include <cstddef>
#include <cstring>
#include <string>

template <std::size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}
