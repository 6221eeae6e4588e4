#include "engine/measurements/calibration/TestCalibrat.h"

#include <algorithm>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/MainWindow.h"
#include "core/WaveformData.h"
#include "engine/measurements/calibration/CalibrationRound.h"
#include "engine/views/GraphWindow.h"
#include "engine/views/LevelWindows.h"
#include "engine/signals/RunSignal.h"
#include "engine/measurements/calibration/TestDataCalibrat.h"

namespace {

constexpr float kToneLevelDb = -1.0f;
constexpr int kPairs = 10;               // burst pairs of the calibration signal
constexpr int kShortRecordingMargin = 5000;  // samples a round may lack before it is completed
constexpr int kMeterShiftLeft = 250;     // pixels the meter window moves from its centred place
constexpr int kSpectrumWidth = 500;      // pixels
constexpr float kViewBottomDb = -140.0f, kViewTopDb = 0.0f;
constexpr float kLimitBottomDb = -200.0f, kLimitTopDb = 20.0f;
constexpr float kViewMinHz = 19.0f, kViewMaxHz = 21500.0f;

int ContinuousLength(int rate)
{
    if (rate > 120000)
        return 4 * rate;
    return rate > 60000 ? 2 * rate : rate;
}

}  // namespace

CTestCalibrat::CTestCalibrat() : emptyResult(std::make_unique<TestDataCalibrat>()) {}

CTestCalibrat::~CTestCalibrat() { CloseWindows(); }

std::unique_ptr<CWaveformData> CTestCalibrat::NewSignal(int count)
{
    const int rate = signalFormat.sampleRate;
    burstUnit = rate / 2;
    levelLeft = levelRight = -400.0f;
    auto signal = std::make_unique<CWaveformData>(count);
    signal->sampleRate = static_cast<float>(rate);
    signal->Zero(0, count);
    return signal;
}

// A tone of count samples from start on the channels of channelMode (0 left, 1 right, 2 both),
// faded in over 0.02 h samples and out over fadeOutCount samples from fadeOutStart. The fades act
// on both channels, where the other channel is silent or its own tone starts.
void CTestCalibrat::AddTone(CWaveformData& signal, int channelMode, int start, int count,
                            int fadeOutStart, int fadeOutCount) const
{
    signal.SelectChannel(channelMode);
    signal.AddSine(start, count, g_options.CalFreq, kToneLevelDb, 0.0f);
    signal.FadeIn(start, RoundToSample(0.02f * static_cast<float>(burstUnit)));
    signal.FadeOut(fadeOutStart, fadeOutCount);
}

int CTestCalibrat::At(float fraction) const
{
    return RoundToSample(fraction * static_cast<float>(burstUnit));
}

std::unique_ptr<CWaveformData> CTestCalibrat::GenerateOutput()
{
    length = ContinuousLength(signalFormat.sampleRate);
    std::unique_ptr<CWaveformData> signal = NewSignal(length);
    AddTone(*signal, 2, At(0.1f), At(0.9f) - At(0.1f), At(0.88f), At(0.9f) - At(0.88f) + 1);
    signal->SelectChannel(2);
    signal->AddDither(signalFormat.formatCode);
    return signal;
}

std::unique_ptr<CWaveformData> CTestCalibrat::GenerateCalibrationWaveform()
{
    const int rate = signalFormat.sampleRate;
    length = rate;
    std::unique_ptr<CWaveformData> signal = NewSignal(kPairs * rate);
    const int fadeOut = At(0.5f) - At(0.48f) + 1;
    for (int k = 0; k < kPairs; ++k) {
        const int pair = k * rate;
        AddTone(*signal, 0, pair + At(0.1f), At(0.4f), pair + At(0.48f), fadeOut);
        AddTone(*signal, 1, pair + At(0.5f), At(0.4f), pair + At(0.88f), At(0.9f) - At(0.88f) + 1);
    }
    signal->SelectChannel(2);
    signal->AddDither(signalFormat.formatCode);
    return signal;
}

// A round the device returned short (a sound server that started capturing late) or not at all
// is measured as what came back followed by silence, so that the meter window shows it: ending
// the adjustment here would start the tests as if "Start test" had been pressed.
std::unique_ptr<CWaveformData> CTestCalibrat::CompleteRound(const CWaveformData* recording) const
{
    const int have = recording != nullptr ? static_cast<int>(recording->count) : 0;
    auto round = std::make_unique<CWaveformData>(std::max(have, length));
    round->sampleRate = recording != nullptr ? recording->sampleRate : static_cast<float>(signalFormat.sampleRate);
    const int copied = recording != nullptr ? CopyBothChannels(*recording, 0, *round, 0, have) : 0;
    round->Zero(copied, static_cast<int>(round->count) - copied);
    return round;
}

std::unique_ptr<TestData> CTestCalibrat::AnalyzeInput(CWaveformData* recording)
{
    if (meterOpen == 0) {
        EndCalibration();
        return nullptr;
    }
    std::unique_ptr<CWaveformData> completed;
    if (recording == nullptr || std::int64_t{recording->count} < std::int64_t{length} - kShortRecordingMargin) {
        completed = CompleteRound(recording);
        recording = completed.get();
    }
    if (meterWindow == nullptr)
        OpenMeterWindow();
    const CalibrationRound round =
        MeasureCalibrationRound(*recording, runMode, length, burstUnit, g_options.UseMono, signalFormat.sampleRate);
    levelLeft = round.levelLeft;
    levelRight = round.levelRight;
    ShowRound(round, recording->sampleRate);
    return nullptr;
}

void CTestCalibrat::OpenMeterWindow()
{
    meterWindow = CreateCalibrationMeterWindow(GetMainWindow(), &meterOpen, &meterResult);
    if (meterWindow == nullptr) {
        // Nothing can show the rounds or be closed by the user: the next round ends the
        // calibration as cancelled.
        meterOpen = 0;
        meterResult = 2;
        return;
    }
    const WindowRect r = meterWindow->GetWindowRect();
    meterWindow->MoveTo(r.left - kMeterShiftLeft, r.top);
}

void CTestCalibrat::ShowRound(const CalibrationRound& round, float rate)
{
    if (meterWindow == nullptr || meterOpen == 0)
        return;
    meterWindow->ShowRound(CalibrationMeterContents(round, g_options.UseMono));
    FFT fft;
    fft.size = round.spectrum->fftSize;
    for (int c = 0; c < 2; ++c)
        fft.SpectrumToDb(round.spectrum->rows[c]);
    if (spectrumWindow == nullptr)
        OpenSpectrumWindow(round, rate);
    else
        spectrumWindow->UpdateSpectrumData(round.spectrum.get());
}

void CTestCalibrat::OpenSpectrumWindow(const CalibrationRound& round, float rate)
{
    spectrumWindow = CreateGraphWindow(GetMainWindow());
    if (spectrumWindow == nullptr)
        return;
    spectrumWindow->SetOwnerPointer(&spectrumWindow);
    spectrumWindow->SetSpectrumData(round.spectrum.get());
    spectrumWindow->SetLevelRange(kViewBottomDb, kViewTopDb, kLimitBottomDb, kLimitTopDb);
    spectrumWindow->SetFreqRange(kViewMinHz, kViewMaxHz, round.spectrum->binWidth, rate / 2.0f);
    spectrumWindow->SetTitle(Text(126));
    // The level adjustment speaks the program's language, its spectrum too.
    spectrumWindow->SetCurveLabel(0, TextOr(631, "Left channel"));
    spectrumWindow->SetCurveLabel(1, TextOr(632, "Right channel"));
    spectrumWindow->SetScaleLabel(TextOr(633, "Scale"));
    const WindowRect meter = meterWindow->GetWindowRect();
    int screenWidth = 0;
    int screenHeight = 0;
    spectrumWindow->ScreenSize(&screenWidth, &screenHeight);
    spectrumWindow->MoveWindow(meter.right, (screenHeight - meter.Height()) / 2, kSpectrumWidth,
                               meter.Height());
    // Shown without taking the focus from the level window, which the user works with: a
    // desktop puts a window that opens without the focus behind the active one, not over it.
    spectrumWindow->Show(GraphWindow::kShowNoActivate);
    spectrumWindow->Repaint();
    meterWindow->Activate();
}

void CTestCalibrat::CloseWindows()
{
    // A meter window the user closed is gone already (its open flag reads 0).
    if (meterWindow != nullptr && meterOpen != 0)
        meterWindow->Close();
    meterWindow = nullptr;
    if (spectrumWindow != nullptr)
        spectrumWindow->DestroyWindow();  // clears spectrumWindow
    spectrumWindow = nullptr;
}

void CTestCalibrat::EndCalibration()
{
    CloseWindows();
    done = true;
    cancelled = meterResult == 2;
    meterOpen = 1;
}

void CTestCalibrat::Abandon()
{
    EndCalibration();
    cancelled = true;
}
