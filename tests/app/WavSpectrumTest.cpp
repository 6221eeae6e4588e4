// The main window's two tools end to end: the spectrum of a WAV file (file chooser scripted,
// options dialog answered, graph window checked against the tones written into the file, its
// settings button), and the processor-information window on a fake clock.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <deque>
#include <functional>
#include <limits>

#include "app/TestDlg.h"
#include "app/UiServices.h"
#include "core/FileChooser.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "core/Transform.h"
#include "core/WaveformData.h"
#include "engine/files/WaveFile.h"
#include "platform/dsp/CpuDispatch.h"
#include "platform/dsp/FftwInfo.h"
#include "platform/dsp/TransformCount.h"
#include "platform/sys/CpuInfo.h"
#include "platform/sys/Timer.h"
#include "platform/ui/TransformDialog.h"
#include "results/SpectrumDialogs.h"
#include "results/SpectrumWindow.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

std::vector<CSpectrumWindow*> GraphWindows()
{
    std::vector<CSpectrumWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = dynamic_cast<CSpectrumWindow*>(w); g && g->isVisible())
            found.push_back(g);
    return found;
}

// The program's progress window, recording the steps it shows (each percent as its number, each
// text as it stands); when a step equals cancelAt, it clicks its Cancel button there as a user
// would.
class CancelAtStep final : public ProgressWindow {
public:
    CancelAtStep(CWnd* owner, std::vector<std::string>& shown, const std::string& cancelAt)
        : dialog_(new CTransformDialog(owner)), shown_(shown), cancelAt_(cancelAt)
    {
        dialog_->Open();
    }
    ~CancelAtStep() override
    {
        dialog_->DestroyWindow();
        delete dialog_;
    }
    CancelAtStep(const CancelAtStep&) = delete;
    CancelAtStep& operator=(const CancelAtStep&) = delete;

    void SetText(const char* text) override
    {
        dialog_->SetText(text);
        Step(text);
    }
    void SetPos(int percent) override
    {
        dialog_->SetPos(percent);
        Step(std::to_string(percent));
    }
    void AnimateTo(int target, float seconds) override { dialog_->AnimateTo(target, seconds); }
    void StopAnimation() override { dialog_->StopAnimation(); }
    void EnableDialog(bool enable) override { dialog_->EnableDialog(enable); }
    void MoveUp(int pixels) override { dialog_->MoveUp(pixels); }

private:
    void Step(const std::string& step)
    {
        shown_.push_back(step);
        if (step != cancelAt_)
            return;
        if (step == "0")
            SaveScreenshot(*dialog_, "wav-spectrum-progress.png");
        QTest::mouseClick(dialog_->GetDlgItem(CTransformDialog::kCancelId), Qt::LeftButton);
        // The program looks at the events at most every 20 ms (always at the first frame and
        // between phases): its message reaches the main window now, as it would before the next
        // look when a frame takes longer, so that the work done is the same on any machine.
        if (step != "0")
            QCoreApplication::sendPostedEvents();
    }

    CTransformDialog* dialog_;
    std::vector<std::string>& shown_;
    const std::string& cancelAt_;
};

// Forward real transforms of 2^order points run since the tallies were reset.
std::uint64_t RealTransformsOfOrder(int order)
{
    for (const TransformTally& t : TransformTallies())
        if (t.kind == TransformKind::kRealForward && t.order == order)
            return t.count;
    return 0;
}

class WavSpectrumTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        InstallUiServices();
        InstallScriptedFileChooser(answers, requests);
        Open();
        window->show();
    }
    void TearDown() override
    {
        for (CSpectrumWindow* g : GraphWindows())
            g->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetPerformanceClock();
        window.reset();
        RemoveUiServices();
        MainWindowTest::TearDown();
    }

    // A 16-bit WAV file of `seconds` at 48 kHz: left a -6 dB tone on bin 85 of 4096 points,
    // right a -12 dB tone at 3 kHz (bin 256); one channel: the left tone only.
    std::string WriteTones(const char* name, int channels, double seconds)
    {
        const int count = static_cast<int>(48000 * seconds);
        CWaveformData signal(count);
        signal.sampleRate = 48000;
        signal.count = static_cast<std::uint32_t>(count);
        signal.SelectChannel(2);
        signal.Zero(0, count);
        signal.SelectChannel(0);
        signal.AddSine(0, count, kLeftHz, -6.0f, 0.0f);
        signal.SelectChannel(1);
        signal.AddSine(0, count, 3000.0f, -12.0f, 0.0f);
        const std::string path = (work.path() / name).string();
        WaveFile file;
        EXPECT_TRUE(file.Create(path.c_str(), 48000, static_cast<std::uint8_t>(channels), 24));
        EXPECT_TRUE(file.WriteFrames(&signal));
        EXPECT_TRUE(file.Close());
        return path;
    }

    // A 32-bit float WAV file of frames stereo frames of 0.25, with value at one sample.
    std::string WriteFloats(const char* name, int frames, int channel, int frame, float value)
    {
        CWaveformData signal(frames);
        signal.sampleRate = 48000;
        signal.count = static_cast<std::uint32_t>(frames);
        std::fill_n(signal.left, frames, 0.25f);
        std::fill_n(signal.right, frames, 0.25f);
        (channel == 0 ? signal.left : signal.right)[frame] = value;
        const std::string path = (work.path() / name).string();
        WaveFile file;
        EXPECT_TRUE(file.Create(path.c_str(), 48000, 2, 33));
        EXPECT_TRUE(file.WriteFrames(&signal));
        EXPECT_TRUE(file.Close());
        return path;
    }

    // The options dialog answered with the smallest FFT size and 50 % overlap: frames of 128
    // points every 64 samples.
    static void SmallestFft(CSpectrumAnalysisOptions& d)
    {
        d.Item<QComboBox>(1080)->setCurrentIndex(0);
        d.SendCommand(1080, ui::Notify::SelChange);
        d.Item<QComboBox>(1081)->setCurrentIndex(0);
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    }

    static constexpr float kLeftHz = 85 * 48000.0f / 4096;

    testsupport::TempDir work;
    std::deque<FileChooserAnswer> answers;
    std::vector<FileChooserRequest> requests;
};

TEST_F(WavSpectrumTest, StereoFileGivesTwoRowsAtTheTonesLevelsAndTheSettingsOffsetAGraph)
{
    const std::string path = WriteTones("tones.wav", 2, 2.0);
    answers = {FileChooserAnswer{1, {path}, 1}};
    float dialogRate = 0;
    WindowAnswerer<CSpectrumAnalysisOptions> options([&](CSpectrumAnalysisOptions& d) {
        dialogRate = d.sampleRate;
        d.Item<QComboBox>(1080)->setCurrentIndex(5);  // 4096
        d.SendCommand(1080, ui::Notify::SelChange);
        d.Item<QComboBox>(1155)->setCurrentIndex(2);  // Hann
        d.SendCommand(1155, ui::Notify::SelChange);
        d.Item<QComboBox>(1154)->setCurrentIndex(1);  // 2x
        SaveScreenshot(d, "wav-spectrum-options.png");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    window->SendCommand(kWavSpectrum, ui::Notify::Clicked);
    EXPECT_EQ(options.answered, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].openDialog);
    EXPECT_EQ(requests[0].filter, "WAV files (*.wav)|*.wav||");
    EXPECT_FLOAT_EQ(dialogRate, 48000.0f);
    EXPECT_EQ(window->lastFolder, work.path().string());
    EXPECT_TRUE(boxes->Calls().empty());

    const std::vector<CSpectrumWindow*> graphs = GraphWindows();
    ASSERT_EQ(graphs.size(), 1u);
    CSpectrumWindow& g = *graphs[0];
    const SpectrumData* s = g.plot.spectrum;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rowCount, 2);
    EXPECT_EQ(s->fftSize, 8192);
    EXPECT_EQ(s->binCount, 4097);
    EXPECT_EQ(g.plot.oversampling, 2);
    // A tone on a bin under the unit-RMS Hann window reads its level less 1.76 dB.
    const double hann = 20 * std::log10(0.5 / std::sqrt(0.375));
    EXPECT_NEAR(s->rows[0][170], -6.0 + hann, 0.05);
    EXPECT_NEAR(s->rows[1][512], -12.0 + hann, 0.05);
    // No tone of the other channel, and nothing far from a tone but the 24-bit floor.
    EXPECT_LT(s->rows[0][512], -120.0f);
    EXPECT_LT(s->rows[1][170], -120.0f);
    EXPECT_LT(s->rows[0][8], -120.0f);
    EXPECT_LT(s->rows[1][8], -120.0f);

    WindowAnswerer<CSpectrumOptDlg> settings([&](CSpectrumOptDlg& d) {
        d.Item<QLineEdit>(1066)->setText("2");
        d.Item<QLineEdit>(1065)->setText("-30");
        SaveScreenshot(d, "wav-spectrum-settings.png");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    g.SendCommand(graphwin::kSettings, ui::Notify::Clicked);
    EXPECT_EQ(settings.answered, 1);
    EXPECT_FLOAT_EQ(g.plot.curveOffsets[1], -30.0f);
    EXPECT_FLOAT_EQ(g.plot.curveOffsets[0], 0.0f);
    g.Repaint();
    SaveScreenshot(g, "wav-spectrum-graph.png");
}

TEST_F(WavSpectrumTest, MonoFileGivesOneRow)
{
    answers = {FileChooserAnswer{1, {WriteTones("mono.wav", 1, 1.0)}, 1}};
    WindowAnswerer<CSpectrumAnalysisOptions> options([](CSpectrumAnalysisOptions& d) {
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    window->SendCommand(kWavSpectrum, ui::Notify::Clicked);
    const std::vector<CSpectrumWindow*> graphs = GraphWindows();
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs[0]->plot.spectrum->rowCount, 1);
    EXPECT_EQ(graphs[0]->plot.spectrum->fftSize, 16384);
}

TEST_F(WavSpectrumTest, UnreadableShortOrCancelledFilesOpenNoWindow)
{
    // Not a WAV file: the reader's text under caption entry 366.
    const std::string junk = (work.path() / "junk.wav").string();
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not a wave file at all", f);
    std::fclose(f);
    answers = {FileChooserAnswer{1, {junk}, 1}};
    window->SendCommand(kWavSpectrum, ui::Notify::Clicked);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].caption, "WAV file spectrum");
    EXPECT_NE(boxes->Calls()[0].text, "");

    // Shorter than one 16384-point frame: told, no window, no NaN rows.
    answers = {FileChooserAnswer{1, {WriteTones("short.wav", 2, 0.2)}, 1}};
    {
        WindowAnswerer<CSpectrumAnalysisOptions> options([](CSpectrumAnalysisOptions& d) {
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        });
        window->SendCommand(kWavSpectrum, ui::Notify::Clicked);
    }
    ASSERT_EQ(boxes->Calls().size(), 2u);
    EXPECT_EQ(boxes->Calls()[1].text, Text(428));

    // Shorter than the smallest frame (100 < 128 samples): no FFT size could do, so the options
    // are not asked and the message says so.
    answers = {FileChooserAnswer{1, {WriteTones("tiny.wav", 2, 100.0 / 48000)}, 1}};
    {
        WindowAnswerer<CSpectrumAnalysisOptions> options([](CSpectrumAnalysisOptions& d) {
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        });
        window->SendCommand(kWavSpectrum, ui::Notify::Clicked);
        EXPECT_EQ(options.answered, 0);
    }
    ASSERT_EQ(boxes->Calls().size(), 3u);
    EXPECT_EQ(boxes->Calls()[2].text, Text(511));
    EXPECT_NE(Text(511), Text(428));

    // Chooser cancelled, then options cancelled: nothing at all.
    answers = {FileChooserAnswer{2, {}, 1}};
    window->SendCommand(kWavSpectrum, ui::Notify::Clicked);
    WindowAnswerer<CSpectrumAnalysisOptions> cancel([](CSpectrumAnalysisOptions& d) {
        d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked);
    });
    answers = {FileChooserAnswer{1, {WriteTones("ok.wav", 2, 1.0)}, 1}};
    window->SendCommand(kWavSpectrum, ui::Notify::Clicked);
    EXPECT_EQ(boxes->Calls().size(), 3u);
    EXPECT_TRUE(GraphWindows().empty());
    EXPECT_TRUE(window->IsWindowEnabled());
}

// Every phase stops on Cancel and opens no window: the frames (Cancel at a percent stops before
// the next frame), the averaging and conversion to dB after the last frame (the bar at 100) and
// the graph window's preparation (its own text). The options chosen are offered again after a
// Cancel, as after a completed calculation.
TEST_F(WavSpectrumTest, CancelInEveryPhaseOpensNoWindowAndKeepsTheOptions)
{
    // 0.1 s mono: (4800 - 128) / 64 + 1 = 74 frames of 128 points (order 7); frame k shows
    // k * 100 / 74 rounded half up.
    const std::string path = WriteTones("cancel.wav", 1, 0.1);
    std::vector<std::string> shown;
    std::string cancelAt;
    SetProgressWindowFactory(
        [&](CWnd* owner) { return std::make_unique<CancelAtStep>(owner, shown, cancelAt); });
    const std::string preparing = Text(610);
    EXPECT_EQ(preparing, "Preparing the graph...");
    const struct {
        std::string step;
        std::uint64_t transforms;  // frames done before the Cancel takes effect
    } cases[] = {{"0", 0}, {"50", 37}, {"99", 73}, {"100", 74}, {preparing, 74}};
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        cancelAt = c.step;
        shown.clear();
        ResetTransformTallies();
        answers = {FileChooserAnswer{1, {path}, 1}};
        int offeredSize = -1, offeredOverlap = -1;
        WindowAnswerer<CSpectrumAnalysisOptions> options([&](CSpectrumAnalysisOptions& d) {
            offeredSize = d.Item<QComboBox>(1080)->currentIndex();
            offeredOverlap = d.Item<QComboBox>(1081)->currentIndex();
            SmallestFft(d);
        });
        window->SendCommand(kWavSpectrum, ui::Notify::Clicked);
        EXPECT_EQ(options.answered, 1);
        if (runs++ > 0) {
            EXPECT_EQ(offeredSize, 0) << "the size chosen before the Cancel";
            EXPECT_EQ(offeredOverlap, 0);
        }
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), c.step) << "nothing more shown after the Cancel";
        EXPECT_EQ(RealTransformsOfOrder(7), c.transforms);
        EXPECT_TRUE(GraphWindows().empty());
        EXPECT_TRUE(boxes->Calls().empty());
        EXPECT_TRUE(window->IsWindowEnabled());
    }

    // The main window works on: the same file without Cancel runs every frame, shows every
    // phase and opens the graph.
    cancelAt.clear();
    shown.clear();
    ResetTransformTallies();
    answers = {FileChooserAnswer{1, {path}, 1}};
    {
        WindowAnswerer<CSpectrumAnalysisOptions> options([](CSpectrumAnalysisOptions& d) {
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        });
        window->SendCommand(kWavSpectrum, ui::Notify::Clicked);
    }
    EXPECT_EQ(RealTransformsOfOrder(7), 74u);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[shown.size() - 3], "99");
    EXPECT_EQ(shown[shown.size() - 2], "100");
    EXPECT_EQ(shown.back(), preparing);
    ASSERT_EQ(GraphWindows().size(), 1u);
    EXPECT_EQ(GraphWindows()[0]->plot.spectrum->fftSize, 128);
    EXPECT_TRUE(window->IsWindowEnabled());
}

TEST_F(WavSpectrumTest, SmallerSpectrumWindowsOpenSmallerBeforeAndAfterARestart)
{
    const std::string path = WriteTones("small.wav", 2, 0.5);
    WindowAnswerer<CSpectrumAnalysisOptions> options(SmallestFft);
    // The size of the graph the spectrum command opens.
    auto graphSize = [&] {
        answers = {FileChooserAnswer{1, {path}, 1}};
        window->SendCommand(kWavSpectrum, ui::Notify::Clicked);
        const std::vector<CSpectrumWindow*> graphs = GraphWindows();
        EXPECT_EQ(graphs.size(), 1u);
        if (graphs.empty())
            return QSize();
        const QSize size = graphs[0]->size();
        graphs[0]->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return size;
    };
    EXPECT_EQ(graphSize(), QSize(544, 406));

    Cell(3, 0).checked = true;  // "Smaller spectrum windows"
    const QSize smaller = graphSize();
    EXPECT_LT(smaller.width(), 544);
    EXPECT_EQ(smaller.height(), 406 * 3 / 4);

    CloseWithCloseBox();
    EXPECT_EQ(StoredInt("TestOptions", "SmallSpec"), 1);
    Open();
    window->show();
    EXPECT_TRUE(Cell(3, 0).checked);
    EXPECT_EQ(graphSize(), smaller);
    EXPECT_TRUE(boxes->Calls().empty());
}

// Both commands that read WAV files, the spectrum and the analysis of a recorded file, refuse a
// float file with a sample that is not a number, with one message each and nothing opened.
TEST_F(WavSpectrumTest, FloatFileWithSamplesThatAreNotNumbersIsRefusedOnceByEveryReader)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        int channel, frame;
        float value;
    } files[] = {{"nan-left.wav", 0, 0, kNan}, {"inf-right.wav", 1, 4799, kInf}, {"minus-inf.wav", 0, 2000, -kInf}};
    const struct {
        int command;
        std::string caption;
    } readers[] = {{kWavSpectrum, Text(366)}, {kAnalyzeWav, Text(301)}};
    WindowAnswerer<CSpectrumAnalysisOptions> options(SmallestFft);
    std::size_t told = 0;
    for (const auto& f : files) {
        const std::string path = WriteFloats(f.name, 4800, f.channel, f.frame, f.value);
        for (const auto& r : readers) {
            SCOPED_TRACE(testing::Message() << f.name << " " << r.caption);
            answers = {FileChooserAnswer{1, {path}, 1}};
            window->SendCommand(r.command, ui::Notify::Clicked);
            ASSERT_EQ(boxes->Calls().size(), ++told);
            EXPECT_EQ(boxes->Calls().back().text, Text(512));
            EXPECT_EQ(boxes->Calls().back().caption, r.caption);
            EXPECT_TRUE(window->IsWindowEnabled());
        }
    }
    EXPECT_EQ(options.answered, 0);
    EXPECT_TRUE(GraphWindows().empty());
    EXPECT_EQ(window->resultsWindow, nullptr);
}

TEST_F(WavSpectrumTest, ProcessorWindowNamesFftwAndTimesThePassOnTheCounter)
{
    // Each reading of the counter is 12.34 ms after the one before.
    std::int64_t now = 0;
    SetPerformanceClock([&] { return now += 12340000; }, 1000000000);
    EXPECT_EQ(window->GetDlgItemText(kProcessorInfo), "CPU / FFTW");
    std::string version, cpu, frequency, benchmark, info, caption;
    WindowAnswerer<CTestDlg> reader([&](CTestDlg& d) {
        caption = d.windowTitle().toStdString();
        version = d.GetDlgItemText(CTestDlg::kVersionLabel);
        cpu = d.GetDlgItemText(CTestDlg::kCpuLabel);
        frequency = d.GetDlgItemText(CTestDlg::kFrequencyLabel);
        benchmark = d.GetDlgItemText(CTestDlg::kBenchmarkLabel);
        info = d.GetDlgItemText(CTestDlg::kInfoBox);
        SaveScreenshot(d, "processor-information.png");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    window->SendCommand(kProcessorInfo, ui::Notify::Clicked);
    ASSERT_EQ(reader.answered, 1);
    EXPECT_EQ(caption, "Processor and FFTW information");
    EXPECT_EQ(version.rfind("FFTW version: fftw-3.", 0), 0u) << version;
    EXPECT_EQ(cpu.rfind("CPU: ", 0), 0u) << cpu;
    EXPECT_NE(cpu, "CPU: Unknown");  // every x86-64 processor has at least SSE2
    // A figure where the brand string or the system names one, else "unknown"; never 0.
    EXPECT_TRUE(frequency == "Frequency: unknown" ||
                (frequency.rfind("Frequency: ", 0) == 0 && frequency.substr(frequency.size() - 4) == " MHz"))
        << frequency;
    EXPECT_EQ(frequency.find("Frequency: 0 "), std::string::npos) << frequency;
    // The path FFTW's plan names, then the fake clock's one step.
    EXPECT_EQ(benchmark.rfind("Benchmark time (", 0), 0u) << benchmark;
    EXPECT_EQ(benchmark.substr(benchmark.size() - 11), "): 12.34 ms") << benchmark;
    EXPECT_NE(info.find("FFTW would use its"), std::string::npos) << info;
    EXPECT_NE(info.find("EM64T      Intel Extended Memory 64 Technology. - YES"), std::string::npos);
    for (const std::string* text : {&caption, &version, &cpu, &frequency, &benchmark, &info})
        EXPECT_EQ(text->find("IPP"), std::string::npos) << *text;
    EXPECT_TRUE(window->IsWindowEnabled());
}

// The "Optimization" row holds FFTW to its scalar code for every processor it names and leaves the
// choice to FFTW on "Automatic"; the window's benchmark runs the chosen code and opening the window
// keeps the choice.
TEST_F(WavSpectrumTest, ProcessorWindowBenchmarksTheChosenCodePathAndKeepsIt)
{
    for (int id = kTestFR; id <= kTestMLS; ++id)
        Cell(id + 3).checked = id == kTestTHD;
    std::string opening;  // the first line of the window's text: the code the analysis runs now
    const auto benchmarkPath = [&] {
        std::string benchmark;
        WindowAnswerer<CTestDlg> reader([&](CTestDlg& d) {
            benchmark = d.GetDlgItemText(CTestDlg::kBenchmarkLabel);
            const std::string info = d.GetDlgItemText(CTestDlg::kInfoBox);
            opening = info.substr(0, info.find('\n'));
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        });
        window->SendCommand(kProcessorInfo, ui::Notify::Clicked);
        EXPECT_EQ(reader.answered, 1);
        const std::size_t open = benchmark.find('(');
        const std::size_t close = benchmark.find(')');
        return open == std::string::npos || close == std::string::npos ? benchmark
                                                                       : benchmark.substr(open + 1, close - open - 1);
    };
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(0, 4), 1));  // "Pentium"
    EXPECT_EQ(benchmarkPath(), "scalar");
    EXPECT_EQ(opening, "The analysis uses FFTW's portable C code now, as the Optimization row asks");
    EXPECT_EQ(ActiveCpuCodePath(), 1) << "opening the window keeps the choice";
    EXPECT_EQ(Cell(0, 4).selected, 1);
    EXPECT_EQ(benchmarkPath(), "scalar") << "and so does opening it again";

    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(0, 4), 0));  // "Automatic"
    if (FftwBuildPaths(FftwVersionText()).empty())
        GTEST_SKIP() << "this FFTW has no vector code to choose";
    EXPECT_NE(benchmarkPath(), "scalar");
    EXPECT_EQ(opening.rfind("FFTW would use its ", 0), 0u) << opening;
    EXPECT_TRUE(boxes->Calls().empty());
}

TEST_F(WavSpectrumTest, ProcessorWindowWithNoTickedTestTimesAnEmptyPass)
{
    for (int id = kTestFR; id <= kTestMLS; ++id)
        Cell(id + 3).checked = false;
    std::int64_t now = 0;
    SetPerformanceClock([&] { return now += 500000; }, 1000000000);
    std::string benchmark;
    WindowAnswerer<CTestDlg> reader([&](CTestDlg& d) {
        EXPECT_EQ(d.testCount, 0);
        benchmark = d.GetDlgItemText(CTestDlg::kBenchmarkLabel);
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    window->SendCommand(kProcessorInfo, ui::Notify::Clicked);
    ASSERT_EQ(reader.answered, 1);
    EXPECT_EQ(benchmark.rfind("Benchmark time (", 0), 0u) << benchmark;
    EXPECT_EQ(benchmark.substr(benchmark.size() - 10), "): 0.50 ms") << benchmark;
    EXPECT_TRUE(boxes->Calls().empty());
}

}  // namespace
}  // namespace apptest
