#pragma once
// The run record of the test driver, stored with each results slot and at the end of a results
// file: 16 bytes in this order and with these widths.
#include <cstdint>

struct SlotParams {
    std::uint8_t polarity[2]{};      // left, right: 1 where the sync tone came back inverted
    std::uint8_t spare[2]{};
    float levelChange[2]{};          // left, right, dB: written by the THD analysis
    float normalizationGainDb = 0.0f;  // dB applied to the recording before analysis
};
static_assert(sizeof(SlotParams) == 16);
