// The HTML report of one slot holding all ten results, with every graph section written: the
// graph PNG exports (each with its filter trials) dominate. The results come from the real tests
// analysing their own signals (a perfect loop-back).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/BenchApplication.h"
#include "core/GlobalOptions.h"
#include "core/Transform.h"
#include "core/WaveformData.h"
#include "engine/measurements/crosstalk/TestCT.h"
#include "engine/measurements/dr/TestDR.h"
#include "engine/measurements/fr/TestFR.h"
#include "engine/measurements/imd/TestIMD.h"
#include "engine/measurements/impulse/TestMLS.h"
#include "engine/measurements/noise/TestNoise.h"
#include "engine/measurements/swept-imd/TestImdSwept.h"
#include "engine/measurements/swept-sine/TestFRS.h"
#include "engine/measurements/thd-tones/TestThdAc.h"
#include "engine/measurements/thd/TestTHD.h"
#include "results/HtmlReport.h"
#include "results/SpectrumWindow.h"

namespace {

constexpr int kRate = 48000;

// One Test object does both halves, since some analyses read what the generation left in the
// object. The signal serves directly as the recording. The test and signal end with the call and
// only the result is handed on.
template <class Test>
std::unique_ptr<TestData> LoopBack()
{
    Test test;
    test.signalFormat = {kRate, 24, 2, 3, 0};
    test.analysisFormat = test.signalFormat;
    test.dither = false;
    test.Prepare(static_cast<float>(kRate));
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    std::unique_ptr<TestData> result = test.AnalyzeInput(signal.get());
    // A null result is passed on as it is: its entry stays empty and is left out of the "results"
    // counter.
    if (result)
        result->UpdateSummary();
    return result;
}

void BM_SingleSlotHtmlReport(benchmark::State& state)
{
    EnsureWidgetApplication();
    g_options.SetBuiltInValues();
    InstallGraphWindows();
    ResultArray results;
    // The array starts at 0, so each test's result is stored at its id less one. This all happens
    // before the timed loop.
    results[kTestFR - 1] = LoopBack<CTestFR>();
    results[kTestNoise - 1] = LoopBack<CTestNoise>();
    results[kTestDR - 1] = LoopBack<CTestDR>();
    results[kTestTHD - 1] = LoopBack<CTestTHD>();
    results[kTestIMD - 1] = LoopBack<CTestIMD>();
    results[kTestCT - 1] = LoopBack<CTestCT>();
    results[kTestImdSwept - 1] = LoopBack<CTestImdSwept>();
    results[kTestFRS - 1] = LoopBack<CTestFRS>();
    results[kTestThdAc - 1] = LoopBack<CTestThdAc>();
    results[kTestMLS - 1] = LoopBack<CTestMLS>();
    // These pointers only borrow: results keeps ownership, and lives until the benchmark returns.
    ResultPointers pointers{};
    int present = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        pointers[i] = results[i].get();
        present += results[i] != nullptr;
    }
    ResultSlot slot;
    slot.Store(pointers, SlotParams{}, false);
    slot.name = "Loop-back";
    // Must come before the options are built, as they copy slot.samplingMode.
    slot.RefreshSamplingMode();

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quon_report_bench";
    std::filesystem::create_directories(folder);
    // This code never writes the page to this path. It only gives GraphFolderOf the name to work
    // from, while the HTML comes back as a string.
    const std::string path = (folder / "report.htm").string();
    const ReportOptions options{0, 1, "[ALSA] Loop-back", slot.samplingMode, "Loop-back", ""};
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new exporter and progress object for each report, so neither carries state from one
        // iteration to the next.
        ResultGraphExporter graphs;
        CTransform progress;
        const std::string html = WriteSlotReport(slot, options, GraphFolderOf(path), graphs, progress);
        bytes = html.size();
        benchmark::DoNotOptimize(html.data());
    }
    int graphs = 0;
    // Counted once after the last iteration, so the figure is what the folder holds at the end and
    // not a sum over iterations. The iterator throws if the folder does not exist, and the count
    // must precede remove_all.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder / "report"))
        ++graphs;
    state.counters["results"] = present;
    state.counters["graphs"] = graphs;
    state.counters["html_bytes"] = static_cast<double>(bytes);
    std::filesystem::remove_all(folder);
    ResetGraphWindowFactory();
}
BENCHMARK(BM_SingleSlotHtmlReport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
