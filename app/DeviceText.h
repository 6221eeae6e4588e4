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

// What the user is told of a device whose JACK server does not answer (not running, stopped or
// hung), the same words in every window that finds it: entry 582 with the name the lists show.
std::string JackServerSilentText(const std::string& shownName);
