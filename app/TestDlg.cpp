/*
 * Gathers the processor and FFTW facts and times one pass of the chosen tests, all inside
 * OnInitDialog. SetTests must come before DoModal, because the pass runs on the stored driver and
 * ids. RunBenchmark reports its own failures and returns a negative time, so the window still
 * opens with the other facts. The driver's progress window is open from before the facts are read
 * until the benchmark is over.
 */
#include "app/TestDlg.h"

#include <algorithm>
#include <exception>

#include "core/LanguageTexts.h"
#include "core/WaveformData.h"
#include "engine/run/RunTests.h"
#include "platform/dsp/CpuDispatch.h"
#include "platform/dsp/FftwInfo.h"
#include "platform/dsp/IppRealFft.h"
#include "platform/sys/CpuFrequency.h"
#include "platform/sys/CpuInfo.h"
#include "platform/sys/Timer.h"
#include "platform/ui/MessageBox.h"

using ui::ControlKind;

const ui::DialogTemplate& CTestDlg::Template193()
{
    static const ui::DialogTemplate t{
        193, 290, 234, "Processor and FFTW information", ui::kCaption | ui::kCentred | ui::kModalFrame,
        {
            {kVersionLabel, ControlKind::Label, 8, 15, 273, 12, "", ui::kNoWrap},
            // Two lines high: the longest processor-type texts do not fit one.
            {kCpuLabel, ControlKind::Label, 8, 33, 273, 19, ""},
            {kFrequencyLabel, ControlKind::Label, 8, 53, 273, 12, "", ui::kNoWrap},
            {kBenchmarkLabel, ControlKind::Label, 8, 72, 273, 12, "", ui::kNoWrap},
            {kInfoBox, ControlKind::RichEdit, 8, 90, 273, 114, "", ui::kMultiLine | ui::kReadOnly | ui::kVScroll},
            {ui::IDOK, ControlKind::DefButton, 120, 212, 50, 14, "OK"},
        }};
    return t;
}

CTestDlg::CTestDlg(CWnd* parent) : CDialogWindow(Template193(), parent) {}

std::string CTestDlg::FrequencyText(int mhz)
{
    return mhz > 0 ? FormatText(423, "%d", mhz) : std::string(Text(518));
}

void CTestDlg::SetTests(RunTests* driver, const int* ids, int count)
{
    testDriver = driver;
    // A negative count becomes 0 and a count of 200 becomes 128; ids beyond the limit are dropped.
    // Entries past testCount are not used.
    testCount = std::clamp(count, 0, kMaxTests);
    std::copy(ids, ids + testCount, tests.begin());
}

void CTestDlg::DoDataExchange(ui::DataExchange& dx)
{
    ui::ExchangeText(dx, kInfoBox, infoText);
}

double CTestDlg::RunBenchmark()
{
    CTimer timer;
    timer.Calibrate();
    timer.BoostPriority();
    // OnInitDialog reads the largest order after the pass, so orders from earlier transforms must
    // not count.
    ResetLargestRealFftOrder();
    timer.Start();
    try {
        if (testDriver) {
            CWaveformData* signal = testDriver->BuildTestSignal(tests.data(), static_cast<std::uint32_t>(testCount));
            testDriver->AnalyzeGeneratedSignal(signal, tests.data(), static_cast<std::uint32_t>(testCount));
        }
    } catch (...) {
        // Done before the message box, so that the raised priority does not last while the box
        // waits for the user.
        timer.RestorePriority();
        std::string text;
        try {
            // Throws the caught exception again to sort it by type; one that is neither a string
            // nor a std::exception leaves the text empty.
            throw;
        } catch (const std::string& s) {
            text = s;
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        ui::MessageBox(this, text, Text(302), ui::MB_ICONWARNING);
        return -1.0;
    }
    // Stopped first, so that restoring the priority is not part of the measured time.
    timer.Stop();
    timer.RestorePriority();
    return timer.Elapsed(CTimer::kMilliseconds);
}

bool CTestDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    // An empty language text keeps the template's caption.
    if (*Text(420) != '\0')
        SetWindowText(Text(420));
    if (testDriver) {
        testDriver->progress.Begin(this);
        testDriver->progress.SetText(Text(425));
        testDriver->progress.SetPercent(0);
    }
    CpuInfo cpu;
    ReadCpuInfo(&cpu);
    const std::string version = FftwVersionText();
    infoText = FormatCpuInfo(cpu, version, CpuCodePathIsScalar());

    SetDlgItemText(kVersionLabel, FormatText(421, "%s", version.c_str()).c_str());
    SetDlgItemText(kCpuLabel, FormatText(422, "%s", KitCpuTypeText(cpu.typeCode)).c_str());
    SetDlgItemText(kFrequencyLabel, FrequencyText(ProcessorFrequencyMhz(cpu.brandName, ReadSystemFrequencyMhz())).c_str());
    // The start-up dispatch's status: dispatching again would drop the code path chosen in the
    // options tree.
    if (StartupDispatchStatus() != kCpuDispatchOk)
        ui::MessageBox(this, "The signal-processing start-up failed.", "Error", ui::MB_ICONERROR);

    const double ms = RunBenchmark();
    // After a failure the benchmark label stays empty; a time of 0 still counts as a result.
    if (ms >= 0.0) {
        // The path of the largest transform the pass prepared; "none" when it needed none.
        const int order = LargestRealFftOrder();
        const std::string path = order > 0 ? FftwSimdPathOf(DescribeRealFftPlan(order)) : "none";
        SetDlgItemText(kBenchmarkLabel, FormatText(424, "%s%f", path.c_str(), ms).c_str());
    }
    // Reached after a failed pass too, since RunBenchmark lets no exception of the pass out.
    if (testDriver)
        testDriver->progress.End();
    // infoText was filled after the base class set up the window, so it has to be copied into its
    // box now.
    UpdateData(false);
    return true;
}
