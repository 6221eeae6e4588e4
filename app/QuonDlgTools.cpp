// The main window's two tools: the averaged spectrum of a WAV file and the processor
// information with its FFTW benchmark.
#include <algorithm>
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

namespace {

// Closes the progress window however the computation ends.
struct SpectrumProgress {
    explicit SpectrumProgress(CWnd* owner)
    {
        window.Begin(owner);
        window.SetText(Text(290));
    }
    ~SpectrumProgress() { window.End(); }
    SpectrumProgress(const SpectrumProgress&) = delete;
    SpectrumProgress& operator=(const SpectrumProgress&) = delete;
    CTransform window;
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

    CSpectrumAnalysisOptions options;
    options.sampleRate = static_cast<float>(file.format.sampleRate);
    if (options.DoModal() != ui::IDOK)
        return;
    const SpectrumAnalysisParameters p =
        SpectrumParametersFor(options.sizeIndex, options.overlapIndex, options.paddingIndex);
    const int channels = file.format.channels == 2 ? 2 : 1;
    const int count = static_cast<int>(std::min<std::uint32_t>(signal->count, INT_MAX));
    if (SpectrumFrameCount(count, p.frameLength, p.hop) == 0) {
        ui::MessageBox(this, Text(428), Text(366), ui::MB_ICONWARNING);
        return;
    }
    try {
        auto data = std::make_unique<SpectrumData>(channels, p.transformSize, static_cast<float>(file.format.sampleRate));
        const float* table[2] = {signal->left, signal->right};
        {
            SpectrumProgress progress(this);
            ComputeAveragedSpectrum(table, count, channels, p.hop, data->rows, p.frameLength, p.paddingFactor,
                                    options.windowIndex, options.kaiserBeta, true, &progress.window);
        }
        signal.reset();
        ShowSpectrumWindow(data.get(), this, p.paddingFactor);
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
