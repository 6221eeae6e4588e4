#pragma once
// The module-wide table of pseudo-random values that noise and dither draw from. Each entry is
// one value of RuntimeRand() (0..32767) as a float. Every CWaveformData construction refills it
// with the next values of the runtime generator, so noise and dither depend on every earlier
// RuntimeRand() call of the process. The table stays allocated for the module's lifetime.
// Process-wide, single-threaded state.

constexpr int kRandomTableSize = 65536;

// Allocates the table when there is none or it is smaller than size (read position then 0),
// and sets every entry to the next RuntimeRand() value.
void RefillRandomTable(int size);

// The entry at the read position (0 when there is no table); the position then advances and
// wraps to 0 at the end of the table.
float DrawRandom();

// n draws at once into out[0..n-1]: the same values, and the same position afterwards, as n
// calls of DrawRandom.
void DrawRandoms(float* out, int n);

// Moves the read position (noise and dither start reading at 1).
void SetRandomReadPosition(int position);

// Size of the current table, 0 when there is none.
int RandomTableSize();

// For tests: frees the table (no table, read position 0), as at process start.
void ResetRandomTable();
