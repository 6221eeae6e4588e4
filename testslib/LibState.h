#pragma once
// Process-wide state that a generator writes and its analyser reads. Unprotected: the library
// serves one caller at a time.

#include <array>
#include <cstdint>

namespace testslib {

constexpr int kToneCount = 136;

struct ToneEntry {
    float frequency = 0.0f; // Hz
    float level = 0.0f;     // dB as generated (the FR signal plays it 3 dB lower)
    float measured = 0.0f;  // dB, written by the analysis (the last channel it measured)
};

using ToneTable = std::array<ToneEntry, kToneCount>;

ToneTable& LibCtToneTable();
ToneTable& LibFrToneTable();

// Whether each table holds the tones of a generation of its own test: false at load and after
// a ThdAc generation has stored its tones in the tables' frequency fields.
struct TablesGenerated {
    bool ct = false;
    bool fr = false;
};

TablesGenerated& ToneTablesGenerated();

struct ImdSweepState {
    float startFrequency = 2000.0f;
    float spacing = 1000.0f;
    float endFrequency = 0.0f; // sampleRate / 2 - 1000 of the last generation
    float rate = 0.0f;         // ln(end / start) / count, per sample; 0 before any generation
};

ImdSweepState& LibImdSweepState();

// Room for the ThdAc tone frequencies: the frequency fields of the CT table, then of the FR
// table.
constexpr int kMaxThdAcTones = 2 * kToneCount;

struct ThdAcPlan {
    float fFrom = 0.0f;
    float fTo = 0.0f;
    std::int32_t toneCount = 0;
    float levelFrom = 0.0f;
    float generatedRmsDb = 0.0f; // of the generated left channel
};

ThdAcPlan& LibThdAcPlan();
// The stored frequency of ThdAc tone i (0 <= i < kMaxThdAcTones).
float& ThdAcToneFrequency(int i);

// Everything back to the state of a freshly loaded library, the generator seeded with 1.
void ResetLibState();

}  // namespace testslib
