// The THD result drawn by the real graph window: a run through the simulated device with a 2nd
// harmonic, its graph written as a PNG file.
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "core/GlobalOptions.h"
#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"
#include "engine/views/GraphWindow.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/measurements/thd/TestTHD.h"
#include "platform/ui/UiState.h"
#include "results/SpectrumWindow.h"
#include "tests/support/SimulatedDevice.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ThdGraph, SpectrumOfARunIsWrittenAsAPicture)
{
    // The options, random state and graph window factory are global, and this test has no fixture
    // to set them. Resetting both random sources makes the run independent of tests that ran
    // before it.
    ui::ResetUiState();
    g_options.Reset();
    g_options.SetBuiltInValues();
    ResetRuntimeRandom();
    ResetRandomTable();
    InstallGraphWindows();

    CTestTHD test;
    test.signalFormat = {48000, 16, 2, 2, 0};
    test.analysisFormat = test.signalFormat;
    test.Prepare(48000.0f);
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    testsupport::DeviceImpairment device;
    device.formatCode = 16;
    device.dither = true;
    device.left.polynomial = {0.02 / 0.7079};  // 1 % 2nd harmonic
    // The first coefficient is a tenth of the left one, so the 2nd harmonic is about 0.1 % here,
    // and the channels differ in the picture.
    device.right.polynomial = {0.002 / 0.7079, 0.001};
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, device);
    std::unique_ptr<TestData> result = test.AnalyzeInput(recording.get());
    ASSERT_NE(result, nullptr);

    const std::filesystem::path folder = testsupport::BinDir() / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "thd-graph.png").string();
    const ImageSize size = result->SaveGraphPng(path.c_str());
    // The size reported must be positive and match the file read back. An image that cannot be
    // loaded has size 0 x 0, so a missing or broken PNG fails the comparison below.
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);
    const QImage image(QString::fromStdString(path));
    EXPECT_EQ(image.width(), size.width);
    EXPECT_EQ(image.height(), size.height);

    // Undoes the global setup, so that later tests in the same process do not get the real graph
    // window.
    ResetGraphWindowFactory();
    g_options.Reset();
    ui::ResetUiState();
}

}  // namespace
