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
    // Copies the test's parameters from g_options (runMode for the tests that need it).
    void (*pushParameters)(CTest& test, int runMode);
    // Also pushed before an analysis without a run (recording-only runs, WAV files); the
    // others keep the parameters of the last run.
    bool pushBeforeAnalysis;
};

// The entries, in TestId order.
std::span<const RunTestEntry> RunTestCatalog();
