#pragma once
// Small pieces every plug-in's entry points use.
#include <cstddef>
#include <cstring>

// No exception leaves a plug-in: a failure is the entry point's failure value.
template <typename Result, typename Fn>
Result Guarded(Result failure, Fn fn) noexcept
{
    try {
        return fn();
    } catch (...) {
        return failure;
    }
}

// Appends text to the zero-terminated field of `size` bytes, cut to fit.
inline void AppendDeviceText(char* field, std::size_t size, const char* text)
{
    const std::size_t used = strnlen(field, size - 1);
    std::strncat(field + used, text, size - 1 - used);
}
