#pragma once

// The fixed order of the tests wherever a test list passes. Arrays of results outside the test
// driver (results window, results files, reports) have ten entries indexed by TestId - 1.
enum TestId : int {
    kTestCalibration = 0,
    kTestFR = 1,
    kTestNoise = 2,
    kTestDR = 3,
    kTestTHD = 4,
    kTestIMD = 5,
    kTestCT = 6,
    kTestImdSwept = 7,
    kTestFRS = 8,
    kTestThdAc = 9,
    kTestMLS = 10,
};
constexpr int kTestCount = 11;
constexpr int kResultCount = 10;

// The main window's run mode (stored in the profile as "TestingMode").
enum RunMode : int {
    kRunLoopback = 0,
    kRunPlaybackOnly = 1,
    kRunRecordOnly = 2,
    kRunGenerateWav = 3,
    kRunAnalyseWav = 4,
};
