#pragma once
// Rounding of drawing coordinates. Coordinates far outside any bitmap (levels of -400 dB in a
// narrow view, or a value that is not a number) are first limited to +-1e8, so that every
// conversion to int is defined; the clip rectangle cuts them anyway.
#include <cmath>

namespace plotmath {

inline double Limit(double a)
{
    if (std::isnan(a))
        return 0.0;
    return a < -1e8 ? -1e8 : (a > 1e8 ? 1e8 : a);
}

// a + 0.5 truncated toward zero.
inline int Near(double a)
{
    return static_cast<int>(Limit(a + 0.5));
}

// a truncated toward zero.
inline int Trunc(double a)
{
    return static_cast<int>(Limit(a));
}

inline double Clamp(double a, double lo, double hi)
{
    return a < lo ? lo : (a > hi ? hi : a);
}

}  // namespace plotmath
