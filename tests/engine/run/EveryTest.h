#pragma once
// Every test of the program in one run, and the names the results window and the after-run
// message give them.
#include <string>
#include <vector>

#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "engine/run/RunTestCatalog.h"

namespace runtest {

// In the order of the block.
inline const std::vector<int> kEveryTest = {kTestFR, kTestNoise, kTestDR, kTestTHD, kTestIMD, kTestCT,
                                            kTestImdSwept, kTestFRS, kTestThdAc, kTestMLS};

// The results-window row of a test.
inline std::string RowName(int id) { return Text(FindRunTestEntry(id)->rowEntry); }

}  // namespace runtest
