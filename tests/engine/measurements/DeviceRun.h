#pragma once
// One run of a test through the simulated device under test, as the run driver makes it: the
// test's formats, its length at the rate, its signal, the recording through the device, and the
// analysis of that recording.
#include <memory>

#include "core/AudioFormat.h"
#include "core/WaveformData.h"
#include "engine/measurements/Test.h"
#include "engine/results/TestData.h"
#include "tests/support/SimulatedDevice.h"

namespace testsupport {

// The play and record format of a run: two channels of formatCode at rate.
inline AudioFormat RunFormat(int rate, int formatCode)
{
    const int bytes = formatCode == kFormatFloat32 ? 4 : formatCode / 8;
    return {rate, formatCode, 2, bytes, 0};
}

// The result of `test` (its parameters set by the caller) run at rate through the device; null
// when the analysis made no result of class Result.
template <class Result>
std::unique_ptr<Result> RunThroughDevice(CTest& test, int rate, int formatCode,
                                         const DeviceImpairment& device)
{
    test.signalFormat = RunFormat(rate, formatCode);
    test.analysisFormat = test.signalFormat;
    test.Prepare(static_cast<float>(rate));
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    const std::unique_ptr<CWaveformData> recording = Simulate(*signal, device);
    std::unique_ptr<TestData> result = test.AnalyzeInput(recording.get());
    auto* typed = dynamic_cast<Result*>(result.get());
    if (typed != nullptr)
        result.release();
    return std::unique_ptr<Result>(typed);
}

}  // namespace testsupport
