#pragma once
// Eight sine rotations side by side in double precision, written with the compiler's vector
// types so that they run in vector registers: lane j holds (x, y) = A (cos, sin) of its current
// angle and turns by its own (c, s) = (cos, sin) of its step. The sine generators use it (one
// tone on eight interleaved sample positions, or eight tones on one sample position).
//
// A step is y' = y c + x s, x' = x c - y s, rounded in double: with |c|, |s| <= 1 rounded to
// double, each step adds at most about 4 * 2^-53 A of error to a lane.

constexpr int kSineLanes = 8;

struct SineLanes {
    using Quad = double __attribute__((vector_size(32)));
    using FloatQuad = float __attribute__((vector_size(16)));

    Quad x[2]{};
    Quad y[2]{};
    Quad c[2]{};
    Quad s[2]{};

    void Set(int j, double xj, double yj, double cj, double sj)
    {
        x[j / 4][j % 4] = xj;
        y[j / 4][j % 4] = yj;
        c[j / 4][j % 4] = cj;
        s[j / 4][j % 4] = sj;
    }

    // The lanes' current sines as floats (lanes 0-3 in low, 4-7 in high), then one step of
    // every lane.
    void Step(FloatQuad& low, FloatQuad& high)
    {
        low = __builtin_convertvector(y[0], FloatQuad);
        high = __builtin_convertvector(y[1], FloatQuad);
        for (int h = 0; h < 2; ++h) {
            const Quad yNext = y[h] * c[h] + x[h] * s[h];
            x[h] = x[h] * c[h] - y[h] * s[h];
            y[h] = yNext;
        }
    }
};

// p[0..3] += v (p need not be aligned).
inline void AddFloatQuad(float* p, SineLanes::FloatQuad v)
{
    SineLanes::FloatQuad q;
    __builtin_memcpy(&q, p, sizeof q);
    q += v;
    __builtin_memcpy(p, &q, sizeof q);
}
