// Every dialog template of the program, each as a window object built the way its creator
// builds it (not yet created). The layout test lays each out in every language.
//
// A new window: add one line to kDialogs below with its name and a factory, e.g.
//     {"My options", [](CWnd* owner) { return new CMyOptionsDlg(owner); }},
// and, where the window shows texts after it opens (progress texts, measured values), the states
// that put each of them in.
#include "tests/app/DialogLayoutRegistry.h"

#include "app/ASIOPropertiesDlg.h"
#include "app/AboutDlg.h"
#include "app/AvailModesDlg.h"
#include "app/SplashDlg.h"
#include "app/StatCalDlg.h"
#include "app/TestDlg.h"
#include "app/TestHiResDlg.h"
#include "core/LanguageTexts.h"
#include "platform/sys/CpuInfo.h"
#include "platform/ui/TransformDialog.h"
#include "results/HtmlOptionsDlg.h"
#include "results/ResultsDlg.h"
#include "results/SavFileDialogs.h"
#include "results/SlotDialogs.h"
#include "results/SpectrumDialogs.h"
#include "results/SpectrumWindow.h"
#include "results/StatisticsDialogs.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {

namespace {

// The progress window's texts: those of a run, of the WAV tools, of the graph and report writers,
// of the probes and of the processor benchmark.
std::vector<ShownState> ProgressTexts()
{
    std::vector<int> entries;
    for (int n = 248; n <= 267; ++n)
        entries.push_back(n);
    for (int n = 271; n <= 290; ++n)
        entries.push_back(n);
    entries.push_back(425);
    std::vector<ShownState> states;
    for (const int n : entries)
        states.push_back({"text " + std::to_string(n), [n](CDialogWindow& w) {
                              auto& progress = static_cast<CTransformDialog&>(w);
                              progress.SetText(Text(n));
                              progress.SetPos(100);
                              // The program puts the language's word on the button (UiServices).
                              progress.SetDlgItemText(CTransformDialog::kCancelId, Text(116));
                          }});
    return states;
}

// The processor window's labels with every processor-type text and both kinds of frequency.
std::vector<ShownState> ProcessorTexts()
{
    std::vector<ShownState> states;
    for (int code = 0; code <= 96; ++code) {
        const std::string type = KitCpuTypeText(code);
        if (code > 0 && type == KitCpuTypeText(0))
            continue;
        states.push_back({"processor type " + std::to_string(code), [type](CDialogWindow& w) {
                              w.SetDlgItemText(CTestDlg::kCpuLabel, FormatText(422, "%s", type.c_str()).c_str());
                          }});
    }
    for (const int mhz : {0, 4700})
        states.push_back({"frequency " + std::to_string(mhz), [mhz](CDialogWindow& w) {
                              w.SetDlgItemText(CTestDlg::kFrequencyLabel, CTestDlg::FrequencyText(mhz).c_str());
                          }});
    states.push_back({"long benchmark", [](CDialogWindow& w) {
                          w.SetDlgItemText(CTestDlg::kBenchmarkLabel,
                                           FormatText(424, "%s%f", "avx512", 123456.78).c_str());
                      }});
    return states;
}

// The level window with each advice of a round, the lowest level texts and a long latency line.
std::vector<ShownState> LevelRounds()
{
    std::vector<ShownState> states;
    for (const int advice : {118, 119, 120, 121, 122, 123, 124, 125, 499})
        states.push_back({"advice " + std::to_string(advice), [advice](CDialogWindow& w) {
                              LevelRound round;
                              round.leftLevelText = round.rightLevelText = "-400.0";
                              round.adviceText = Text(advice);
                              round.infoText = FormatText(117, "%f%d", -1234.5, -59425);
                              static_cast<CStatCalDlg&>(w).ShowRound(round);
                          }});
    return states;
}

// The supported modes table as a probe fills it: the widest cell text in every cell.
CDialogWindow* FilledModesTable()
{
    auto* table = new CAvailModesDlg(nullptr);
    for (auto& row : table->cells)
        row.fill("P,R");
    return table;
}

const std::vector<DialogEntry> kDialogs = {
    {"Main window", [](CWnd*) { return new TestMainWindow({}, {}, false); }},
    {"About", [](CWnd*) { return new CAboutDlg(nullptr); }},
    {"Splash", [](CWnd* owner) { return new CSplashDlg(owner); }},
    {"Level adjustment", [](CWnd*) { return new CStatCalDlg(nullptr, nullptr, nullptr); }, LevelRounds()},
    {"Level adjustment, playback only", [](CWnd*) { return new CStatCalExt(nullptr, nullptr); }},
    {"Progress", [](CWnd* owner) { return new CTransformDialog(owner); }, ProgressTexts()},
    {"Test results", [](CWnd*) { return new CResultsDlg(nullptr, nullptr); }},
    {"Select slot", [](CWnd*) { return new CSelectSlotDlg(nullptr); }},
    {"Select slot to save", [](CWnd*) { return new CSelectSlotSaveDlg(nullptr); }},
    {"Select slots", [](CWnd*) { return new CSelectMultipleSlotsDlg(nullptr); }},
    {"Blend", [](CWnd*) { return new CBlendDlg(nullptr); }},
    {"Close results", [](CWnd*) { return new CCloseResultsDlg(nullptr); }},
    {"Save results file", [](CWnd*) { return new CSavedSAVFileDlg(nullptr); }},
    {"Load results file", [](CWnd*) { return new COpenedSAVFileDlg(nullptr); }},
    {"Graph", [](CWnd*) { return new CSpectrumWindow(nullptr); }},
    {"Statistics: crosstalk", [](CWnd*) { return new CStatCTDlg(); }},
    {"Statistics: dynamic range", [](CWnd*) { return new CStatDRDlg(); }},
    {"Statistics: frequency response", [](CWnd*) { return new CStatFRDlg(false); }},
    {"Statistics: set of tones", [](CWnd*) { return new CStatFRDlg(true); }},
    {"Statistics: IMD", [](CWnd*) { return new CStatIMDDlg(); }},
    {"Statistics: swept IMD", [](CWnd*) { return new CStatImdSweptDlg(); }},
    {"Statistics: noise", [](CWnd*) { return new CStatNoiseDlg(); }},
    {"Statistics: THD", [](CWnd*) { return new CStatTHDDlg(); }},
    {"JACK properties", [](CWnd* owner) { return new ASIOPropertiesDlg(owner); }},
    {"HTML report options", [](CWnd* owner) { return new CHTMLOptionsDlg(owner); }},
    {"Supported modes question", [](CWnd*) { return new CTestHiResDlg(nullptr); }},
    {"Supported modes", [](CWnd*) { return FilledModesTable(); }},
    {"Processor information", [](CWnd*) { return new CTestDlg(nullptr); }, ProcessorTexts()},
    {"Spectrum analysis options", [](CWnd*) { return new CSpectrumAnalysisOptions(); }},
    {"Spectrum window options", [](CWnd*) { return new CSpectrumOptDlg(); }},
};

}  // namespace

const std::vector<DialogEntry>& DialogRegistry() { return kDialogs; }

}  // namespace apptest
