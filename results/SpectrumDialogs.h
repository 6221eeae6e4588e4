#pragma once
// The dialogs of the WAV spectrum view: the analysis options asked before the spectrum of a WAV
// file is computed, and the settings of a graph window (its settings button). Both are built on
// the caller's stack, run with DoModal and read after it returns IDOK; captions and labels take
// their language texts when the dialog is initialised.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/DialogWindow.h"

class SpectrumData;
class CSpectrumWindow;

// The five analysis options as the user chose them, to be offered again.
struct SpectrumAnalysisChoice {
    int sizeIndex = 7;
    int overlapIndex = 1;
    int windowIndex = 3;
    float kaiserBeta = 9.0f;
    int paddingIndex = 0;
};

// "Spectrum analysis options": frame size, zero padding, overlap, window and Kaiser beta. The
// caller sets sampleRate (the file's) before DoModal; SpectrumParametersFor turns the indices
// into lengths after OK.
class CSpectrumAnalysisOptions : public CDialogWindow {
public:
    CSpectrumAnalysisOptions();
    static const ui::DialogTemplate& Template166();

    int baseFrameLength = 128;   // the smallest size the list offers
    float sampleRate = 44100.0f;
    int sizeIndex = 7;           // 16384
    int overlapIndex = 1;        // 75 %
    int windowIndex = 3;         // Kaiser
    float kaiserBeta = 9.0f;     // 0..20
    std::string resolution;      // the text shown in the resolution field, Hz
    int paddingIndex = 0;        // none

    SpectrumAnalysisChoice Choice() const;
    // Before DoModal: the dialog opens on an earlier choice.
    void SetChoice(const SpectrumAnalysisChoice& choice);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void OnFftSizeChange();
    void OnWindowChange();
    void UpdateResolution();
};

// "Spectrum window options": the plot's two label flags and tops mode, and one curve offset.
class CSpectrumOptDlg : public CDialogWindow {
public:
    CSpectrumOptDlg();
    static const ui::DialogTemplate& Template1353();

    int additionalInfo = 1;
    int deviceName = 1;
    int topsOnly = 0;
    float offset = 0.0f;  // dB, -100..100
    int graphNumber = 1;  // 1..10

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};

// Makes the settings button of every graph window run CSpectrumOptDlg.
void InstallSpectrumOptDlg();

// Opens a graph window owned by parent on a copy of data: -150..0 dB, 19 Hz to 21500 Hz (half
// the rate with FullFreqs), the given oversampling, never only tops; SpecWinW x SpecWinH centred,
// shown normally. The window deletes itself when closed; the pointer is for tests only.
CSpectrumWindow* ShowSpectrumWindow(const SpectrumData* data, CWnd* parent, int oversampling);
// The same window set up but still hidden: the caller shows it (ShowOnScreen with the normal
// show command) or destroys it.
CSpectrumWindow* PrepareSpectrumWindow(const SpectrumData* data, CWnd* parent, int oversampling);
// The same on data the window takes, with no copy (a spectrum of millions of bins). stop, when
// set, is asked throughout the window's scan of the data (CSpectrumWindow::EndSetup); when it
// answers true the window is destroyed with the data and null returned.
CSpectrumWindow* PrepareSpectrumWindow(std::unique_ptr<SpectrumData> data, CWnd* parent, int oversampling,
                                       const std::function<bool()>& stop);
