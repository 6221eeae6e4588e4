// The HTML report command of the results window: which slots take part, the options dialog, the
// file chooser, the progress window and the file; the reports themselves are HtmlReport.h's.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/Transform.h"
#include "results/HtmlOptionsDlg.h"
#include "results/HtmlReport.h"
#include "results/ReportFiles.h"
#include "results/ResultsDlg.h"
#include "results/SlotDialogs.h"

namespace {

constexpr const char* kReportFilter =
    "HTML files (*.htm)|*.htm|HTML files (*.html)|*.html|SHTML files (*.shtml)|*.shtml||";
constexpr const char* kDefaultConditions = "External loopback (line-out - line-in)";

void CannotWriteReport() { g_options.ReportError(Text(353), Text(302), MB_ICONWARNING); }

using BuildReport = std::function<std::string(const ReportGraphFolder& folder, CTransform& progress)>;

struct HeldMessage {
    std::string text;
    std::string caption;
    unsigned flags = 0;
};

// While it lives, messages are kept instead of shown: a report whose graphs cannot be written
// tells the user once, after the report, not once per graph.
class MessageHold {
public:
    MessageHold()
        : previous_(GlobalOptions::ExchangeMessageSink([this](const char* text, const char* caption, unsigned flags) {
              held_.push_back({text, caption, flags});
              return IDOK;
          }))
    {
    }
    ~MessageHold() { GlobalOptions::ExchangeMessageSink(std::move(previous_)); }
    MessageHold(const MessageHold&) = delete;
    MessageHold& operator=(const MessageHold&) = delete;

    const std::vector<HeldMessage>& Held() const { return held_; }

private:
    GlobalOptions::MessageSink previous_;
    std::vector<HeldMessage> held_;
};

// The file chooser, the files and the progress window of both reports. The page and its graphs
// replace earlier ones only once the whole report is written; a report that cannot be created
// or completed says so once and leaves the earlier page and graphs as they were. Graphs that
// cannot be written leave their image lines empty, and the first of their messages is shown
// once, after the report.
int ChooseFileAndWrite(CResultsDlg& window, const std::string& proposedName, int firstText, int lastPercent,
                       const BuildReport& build)
{
    CXDlg2 chooser(false, "htm", SanitizeFileName(proposedName).c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                   kReportFilter, &window);
    chooser.SetInitialFolder(*window.lastFolder);
    if (chooser.DoModal() != 1) {
        window.EnableWindow(true);
        return 0;
    }
    const std::string path = chooser.GetPathName();
    *window.lastFolder = DirectoryOf(path);
    window.repaint();

    ReportFiles files;
    if (!files.Open(path)) {
        if (files.Failure() == OpenFailure::kNotRegularFile)
            g_options.ReportError(Text(kNotRegularTargetEntry), Text(302), MB_ICONWARNING);
        else if (files.Failure() == OpenFailure::kNameTooLong)
            g_options.ReportError(Text(kNameTooLongEntry), Text(302), MB_ICONWARNING);
        else
            CannotWriteReport();
        return 0;
    }
    CTransform progress;
    progress.Begin(&window);
    progress.MoveUp(91);
    progress.SetText(Text(firstText));
    std::string html;
    std::vector<HeldMessage> held;
    {
        const MessageHold hold;
        html = build(files.Graphs(), progress);
        held = hold.Held();
    }
    const bool written = files.Commit(html);
    progress.SetPercent(lastPercent);
    progress.End();
    if (!written) {
        g_options.ReportError(Text(515), Text(302), MB_ICONWARNING);
        return 0;
    }
    if (!held.empty())
        g_options.ReportError(held[0].text.c_str(), held[0].caption.c_str(), held[0].flags);
    return 1;
}

// Runs the options dialog after the caller's settings; false unless confirmed with OK.
bool AskOptions(CHTMLOptionsDlg& dialog, int language, ReportOptions& chosen)
{
    dialog.conditions = kDefaultConditions;
    dialog.language = language;
    dialog.style = 1;
    if (dialog.DoModal() != ui::IDOK)
        return false;
    chosen = {dialog.language, dialog.style, dialog.deviceName, dialog.samplingMode, dialog.conditions,
              dialog.comments};
    return true;
}

}  // namespace

int CResultsDlg::WriteHtmlReport(int slot, int language)
{
    const ResultSlot& s = Slot(slot);
    CHTMLOptionsDlg options(nullptr);
    options.fileName = s.name;
    options.deviceName = s.name;
    options.samplingMode = s.samplingMode;
    ReportOptions chosen;
    if (!AskOptions(options, language, chosen))
        return 0;
    return ChooseFileAndWrite(*this, options.fileName, 271, 75,
                              [&](const ReportGraphFolder& folder, CTransform& progress) {
                                  ResultGraphExporter graphs;
                                  return WriteSlotReport(s, chosen, folder, graphs, progress);
                              });
}

int CResultsDlg::WriteComparisonReport(const int* slotList, int count)
{
    std::vector<const ResultSlot*> list;
    const std::vector<int> numbers(slotList, slotList + std::max(count, 0));
    for (const int slot : numbers)
        list.push_back(&Slot(slot));
    if (list.empty())
        return 0;
    CHTMLOptionsDlg options(nullptr);
    options.fixedDevice = 1;
    options.samplingMode = list.front()->samplingMode;
    ReportOptions chosen;
    if (!AskOptions(options, 0, chosen))
        return 0;
    return ChooseFileAndWrite(*this, options.deviceName, 280, 99,
                              [&](const ReportGraphFolder& folder, CTransform& progress) {
                                  ResultGraphExporter graphs;
                                  return WriteComparisonReportHtml(list, numbers, chosen, folder, graphs, progress);
                              });
}

void RunHtmlReport(CResultsDlg& window)
{
    window.UpdateData(true);
    std::vector<int> filled;
    std::vector<int> chosen;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (window.Slot(slot).HasResults()) {
            filled.push_back(slot);
            if (window.Slot(slot).selected != 0)
                chosen.push_back(slot);
        }
    if (filled.empty()) {
        g_options.ReportError(Text(351), Text(302), MB_ICONINFORMATION);
        return;
    }
    if (filled.size() == 1) {
        window.WriteHtmlReport(filled.front(), 0);
        return;
    }
    // No tick, or ticks only on empty slots: the user picks among the slots holding results.
    if (chosen.empty()) {
        CSelectMultipleSlotsDlg choice(&window);
        choice.count = static_cast<int>(filled.size());
        for (std::size_t i = 0; i < filled.size(); ++i)
            choice.entries[i] = SlotEntryText(filled[i], window.Slot(filled[i]).name);
        if (choice.DoModal() != ui::IDOK)
            return;
        for (int i = 0; i < choice.selectedCount; ++i)
            chosen.push_back(filled[static_cast<std::size_t>(choice.selectedIndices[static_cast<std::size_t>(i)])]);
    }
    if (chosen.empty())
        return;
    if (chosen.size() == 1) {
        window.WriteHtmlReport(chosen.front(), 0);
        return;
    }
    std::vector<const ResultSlot*> compared;
    for (const int slot : chosen)
        compared.push_back(&window.Slot(slot));
    if (!ComparableSampleRates(compared)) {
        g_options.ReportError(Text(337), Text(338), MB_ICONWARNING);
        return;
    }
    window.WriteComparisonReport(chosen.data(), static_cast<int>(chosen.size()));
}
