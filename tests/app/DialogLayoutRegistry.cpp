// Every dialog template of the program, each as a window object built the way its creator
// builds it (not yet created). The layout test lays each out in every language.
//
// A new window: add one line to kDialogs below with its name and a factory, e.g.
//     {"My options", [](CWnd* owner) { return new CMyOptionsDlg(owner); }},
#include "tests/app/DialogLayoutRegistry.h"

#include "app/ASIOPropertiesDlg.h"
#include "app/AboutDlg.h"
#include "app/SplashDlg.h"
#include "app/StatCalDlg.h"
#include "platform/ui/TransformDialog.h"
#include "results/HtmlOptionsDlg.h"
#include "results/ResultsDlg.h"
#include "results/SavFileDialogs.h"
#include "results/SlotDialogs.h"
#include "results/SpectrumWindow.h"
#include "results/StatisticsDialogs.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {

namespace {

const std::vector<DialogEntry> kDialogs = {
    {"Main window", [](CWnd*) { return new TestMainWindow({}, {}, false); }},
    {"About", [](CWnd*) { return new CAboutDlg(nullptr); }},
    {"Splash", [](CWnd* owner) { return new CSplashDlg(owner); }},
    {"Level adjustment", [](CWnd*) { return new CStatCalDlg(nullptr, nullptr, nullptr); }},
    {"Level adjustment, playback only", [](CWnd*) { return new CStatCalExt(nullptr, nullptr); }},
    {"Progress", [](CWnd* owner) { return new CTransformDialog(owner); }},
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
};

}  // namespace

const std::vector<DialogEntry>& DialogRegistry() { return kDialogs; }

}  // namespace apptest
