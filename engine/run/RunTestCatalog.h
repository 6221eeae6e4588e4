#pragma once
// The tests the driver builds, one entry per TestId that has a test class, and how the driver
// copies each test's parameters from the settings record before a run. Adding a test is one
// entry in RunTestCatalog.cpp.
#include <memory>
#include <span>

class CTest;

struct RunTestEntry {
    int id;                             // TestId
    std::unique_ptr<CTest> (*create)();
    // Copies the test's parameters from g_options (runMode for the tests that need it). The
    // driver pushes every test's parameters before every run and before every analysis without
    // a run (recording-only runs, WAV files), so that an analysis never sees the parameters of
    // an earlier run, or none at all.
    void (*pushParameters)(CTest& test, int runMode);
    int nameEntry;          // language entry of the test's name (its options-tree caption)
    int rowEntry;           // language entry of its row in the results window
    bool analysesRight;     // the analysis reads the right channel, not the left one alone
    bool comparesChannels;  // measures one channel against the other: nothing to measure when
                            // the right channel is a copy of the left (mono mode)
};

// The entries, in TestId order.
std::span<const RunTestEntry> RunTestCatalog();
// The entry of a TestId; null when no test has that id.
const RunTestEntry* FindRunTestEntry(int id);
