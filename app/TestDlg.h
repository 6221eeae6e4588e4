#pragma once
// CTestDlg: the processor-information window. It reports FFTW (the transform library in use),
// the processor as CPUID describes it, and the time one generate-and-analyse pass of the ticked
// tests takes here. All the work happens while the window initialises, under the driver's
// progress window; then it is shown with the results. Modal, UI thread only.
#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/DialogWindow.h"

class RunTests;

class CTestDlg : public CDialogWindow {
public:
    static constexpr int kMaxTests = 128;
    // Control ids.
    static constexpr int kVersionLabel = 1213;
    static constexpr int kCpuLabel = 1214;
    static constexpr int kFrequencyLabel = 1215;
    static constexpr int kBenchmarkLabel = 1216;
    static constexpr int kInfoBox = 1167;

    explicit CTestDlg(CWnd* parent = nullptr);
    static const ui::DialogTemplate& Template193();
    // The frequency label's text for mhz; "unknown" when mhz is 0 (neither the brand string nor
    // the system names a frequency).
    static std::string FrequencyText(int mhz);

    // Keeps the driver (not owned; it must outlive the window) and copies at most kMaxTests ids.
    void SetTests(RunTests* driver, const int* ids, int count);

    RunTests* testDriver = nullptr;
    std::array<int, kMaxTests> tests{};
    int testCount = 0;
    std::string infoText;  // the processor text of box 1167

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    // The generate-and-analyse pass; its time in ms, or a negative value after a failure it told.
    double RunBenchmark();
};
