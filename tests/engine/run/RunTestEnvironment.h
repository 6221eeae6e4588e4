#pragma once
// A known state for the test-run driver's tests: settings at their built-in values, English
// texts, fresh random generators and FFT, message boxes, progress windows and file choosers
// captured by fakes, the profile and the working folder ("Receive.wav") in a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/AudioFormat.h"
#include "core/FileChooser.h"
#include "engine/measurements/Test.h"
#include "engine/results/TestData.h"
#include "tests/support/TestSupport.h"

class CWaveformData;

namespace runtest {

// One message box the code asked for.
struct ShownMessage {
    std::string text;
    std::string caption;
    unsigned flags = 0;
};

// What the progress windows were asked to do. `open` is true while a window exists.
struct ProgressLog {
    bool open = false;
    int opened = 0;
    bool enabled = false;
    std::vector<std::string> texts;
    std::vector<int> percents;
    int animateTarget = -1;
    float animateSeconds = 0.0f;
    int stopAnimations = 0;
};

class RunEnvironment : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Messages shown since SetUp, and whether one with this caption entry was shown.
    std::vector<ShownMessage> messages;
    bool ShownWithCaption(int captionEntry) const;
    bool Shown(int textEntry) const;

    ProgressLog progressLog;
    // The answer of the next file dialogs, and the requests they got.
    FileChooserAnswer chooserAnswer;
    std::vector<FileChooserRequest> chooserRequests;

    testsupport::TempDir temp;

private:
    std::string previousFolder_;
};

// Both formats of a stream: 2 channels, rate and code.
AudioFormat StreamFormat(int rate, int formatCode);

// A test of fixed length whose signal is `marker` on the left and -marker on the right, so that
// each segment shows where it was cut. It records what its analysis received.
class MarkerTest : public CTest {
public:
    MarkerTest(int length, float marker) : length_(length), marker_(marker) {}
    int Prepare(float sampleRate) override;
    std::unique_ptr<CWaveformData> GenerateOutput() override;
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    bool throwOnGenerate = false;
    bool throwOnAnalyze = false;
    int generated = 0;
    std::vector<bool> ditherAtGenerate;  // the dither flag at each generation
    std::vector<float> receivedLeft;  // the last segment analysed
    std::vector<float> receivedRight;
    float receivedRate = 0.0f;
    std::vector<float> prepareRates;

private:
    int length_;
    float marker_;
};

// The result MarkerTest returns.
class MarkerResult : public TestData {
public:
    void Show(CWnd*, bool, bool) override {}
    void ShowComparison(CWnd*, int, TestData**) override {}
    ImageSize SaveGraphPng(const char*) override { return {}; }
    ImageSize SaveComparisonPng(const char*, int, TestData**) override { return {}; }
    ResultBlob Serialize() override { return {}; }
    bool Deserialize(const std::uint8_t*) override { return true; }
    void UpdateSummary() override {}
};

}  // namespace runtest
