// The main window's two tools: the averaged spectrum of a WAV file and the processor
// information with its FFTW benchmark.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/QuonDlg.h"
#include "app/TestDlg.h"
#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/Transform.h"
#include "core/WaveformData.h"
#include "engine/dsp/AveragedSpectrum.h"
#include "engine/files/WaveFile.h"
#include "engine/results/ResultContainers.h"
#include "platform/ui/MessageBox.h"
#include "results/SpectrumDialogs.h"
#include "results/SpectrumWindow.h"

namespace {

// The spectrum calculation runs on the UI thread. While it runs the main window is disabled,
// the progress window's Cancel is usable and the owner's cancelled flag says whether it was
// pressed; both windows return to normal however the calculation ends.
class SpectrumProgress {
public:
    SpectrumProgress(CWnd& owner, bool& cancelled) : owner_(owner), cancelled_(cancelled)
    {
        cancelled_ = false;
        owner_.EnableWindow(false);
        window.Begin(&owner_);
        window.SetText(Text(290));
        window.EnableDialog(true);
    }
    ~SpectrumProgress()
    {
        window.End();
        owner_.EnableWindow(true);
    }
    SpectrumProgress(const SpectrumProgress&) = delete;
    SpectrumProgress& operator=(const SpectrumProgress&) = delete;

    // Asked before every frame: lets the Cancel click and the message it posts to the owner
    // through (at most every 20 ms, so that small frames are not slowed down; at the first
    // frame always), then tells whether the owner took it as a cancel.
    bool StopRequested()
    {
        const auto now = std::chrono::steady_clock::now();
        if (!pumped_ || now - lastPump_ >= std::chrono::milliseconds(20)) {
            pumped_ = true;
            lastPump_ = now;
            QCoreApplication::processEvents();
            // The click posts its message to the owner while it is handled: deliver that too.
            QCoreApplication::sendPostedEvents();
        }
        return cancelled_;
    }
    // Asked between the phases of the work: lets the events through whenever the last time was.
    bool StopRequestedNow()
    {
        pumped_ = false;
        return StopRequested();
    }

    CTransform window;

private:
    CWnd& owner_;
    bool& cancelled_;
    bool pumped_ = false;
    std::chrono::steady_clock::time_point lastPump_;
};

}  // namespace

void CQuonDlg::OnWavSpectrum()
{
    ReadOptionsFromTree();
    CXDlg2 chooser(true, "wav", "", OFN_HIDEREADONLY, "WAV files (*.wav)|*.wav||", this);
    chooser.SetInitialFolder(lastFolder);
    if (chooser.DoModal() != 1)
        return;
    const std::string path = chooser.GetPathName();
    lastFolder = DirectoryOf(path);
    WaveFile file;
    std::unique_ptr<CWaveformData> signal = file.Read(path.c_str());
    if (!signal) {
        ui::MessageBox(this, file.errorText, Text(366), ui::MB_ICONWARNING);
        return;
    }

    const int count = static_cast<int>(std::min<std::uint32_t>(signal->count, INT_MAX));
    // No choice of the options could give a frame.
    if (count < kSpectrumFrameLengths[0]) {
        ui::MessageBox(this, Text(511), Text(366), ui::MB_ICONWARNING);
        return;
    }

    CSpectrumAnalysisOptions options;
    options.sampleRate = static_cast<float>(file.format.sampleRate);
    if (spectrumChoice)
        options.SetChoice(*spectrumChoice);
    if (options.DoModal() != ui::IDOK)
        return;
    spectrumChoice = options.Choice();
    const SpectrumAnalysisParameters p =
        SpectrumParametersFor(options.sizeIndex, options.overlapIndex, options.paddingIndex);
    const int channels = file.format.channels == 2 ? 2 : 1;
    if (SpectrumFrameCount(count, p.frameLength, p.hop) == 0) {
        ui::MessageBox(this, Text(428), Text(366), ui::MB_ICONWARNING);
        return;
    }
    try {
        auto data = std::make_unique<SpectrumData>(channels, p.transformSize, static_cast<float>(file.format.sampleRate));
        const float* table[2] = {signal->left, signal->right};
        CSpectrumWindow* graph = nullptr;
        {
            SpectrumProgress progress(*this, cancelled);
            const int frames = ComputeAveragedSpectrum(
                table, count, channels, p.hop, data->rows, p.frameLength, p.paddingFactor, options.windowIndex,
                options.kaiserBeta, true, &progress.window, [&progress] { return progress.StopRequested(); });
            signal.reset();
            // The window's own preparation (it takes the spectrum, no copy, and fits its level
            // range in one scan) is the last phase: a Cancel up to its end, also during that
            // scan, opens no window.
            if (frames != kSpectrumStopped) {
                progress.window.SetText(Text(610));
                if (!progress.StopRequestedNow())
                    graph = PrepareSpectrumWindow(std::move(data), this, p.paddingFactor,
                                                  [&progress] { return progress.StopRequested(); });
                if (graph != nullptr && progress.StopRequestedNow()) {
                    graph->DestroyWindow();
                    graph = nullptr;
                }
            }
        }
        // Cancelled: the spectrum goes with data or with the destroyed window, and no window opens.
        if (graph != nullptr)
            graph->ShowOnScreen(ui::SW_SHOWNORMAL);
    } catch (const std::bad_alloc&) {
        ui::MessageBox(this, Text(429), Text(366), ui::MB_ICONWARNING);
    }
}

void CQuonDlg::OnIppInfo()
{
    ReadOptionsFromTree();
    const std::vector<int> ids = SelectedTests();
    CTestDlg dialog(this);
    dialog.SetTests(runTests.get(), ids.data(), static_cast<int>(ids.size()));
    dialog.DoModal();
}
