// The HTML report command of the results window: which slots take part (one, ticks, the slot
// chooser), the options dialog, a scripted file chooser, and the files on disk; refusals and
// failures are told once.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "engine/views/GraphWindow.h"
#include "platform/profile/Profile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiState.h"
#include "results/HtmlOptionsDlg.h"
#include "results/ReportTexts.h"
#include "results/ResultsDlg.h"
#include "results/ShowNcWindow.h"
#include "results/SlotDialogs.h"
#include "results/SpectrumWindow.h"
#include "tests/results/HtmlReportWindowFixture.h"
#include "tests/results/ReportTestSupport.h"
#include "tests/results/ResultsWindowSupport.h"
#include "tests/support/RecordingGraphWindow.h"
#include "tests/support/TestSupport.h"

using resultstest::DialogScript;
using namespace resultswin;

namespace {

using namespace reportwindowtest;

// Adds nothing to the fixture but a suite name of its own. The inherited static SetUpTestSuite
// measures once for these tests.
class HtmlReportWindowTest : public HtmlReportWindowFixture {};

TEST_F(HtmlReportWindowTest, OptionsDialogShowsLanguageTextsAndGivesBackWhatWasEntered)
{
    // The dialog is run alone here, without the results window, so only the exchange between its
    // fields and its controls is tested.
    CHTMLOptionsDlg dialog;
    dialog.deviceName = "[ALSA] Card";
    dialog.samplingMode = "24-bit, 48 kHz";
    dialog.conditions = "External loopback (line-out - line-in)";
    dialog.language = 0;
    dialog.style = 1;
    DialogScript script;
    // DoModal blocks until the dialog closes, so the answers must be scripted before it is called.
    script.Then<CHTMLOptionsDlg>([](CHTMLOptionsDlg& d) {
        namespace o = htmloptions;
        EXPECT_EQ(d.GetWindowText(), Text(149));
        EXPECT_EQ(d.GetDlgItemText(o::kDeviceLabel), Text(151));
        EXPECT_EQ(d.GetDlgItemText(o::kStyleLabel), Text(157));
        EXPECT_EQ(d.GetDlgItemText(o::kDeviceEdit), "[ALSA] Card");
        auto* language = d.Item<QComboBox>(o::kLanguageList);
        auto* style = d.Item<QComboBox>(o::kStyleList);
        ASSERT_EQ(language->count(), 2);
        EXPECT_EQ(language->itemText(1).toStdString(), "Russian");
        EXPECT_EQ(style->currentText().toStdString(), "White background");
        resultstest::SaveScreenshot(d, "html_report_options.png");
        // The markup characters and the line break must come back exactly as typed; escaping
        // belongs to the writing of the report, not to the dialog.
        d.SetDlgItemText(o::kDeviceEdit, "<Карта> & Co");
        d.SetDlgItemText(o::kCommentsEdit, "two\nlines");
        language->setCurrentIndex(1);
        style->setCurrentIndex(0);
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    ASSERT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(dialog.deviceName, "<Карта> & Co");
    EXPECT_EQ(dialog.comments, "two\nlines");
    EXPECT_EQ(dialog.language, 1);
    EXPECT_EQ(dialog.style, 0);

    // A comparison fixes the device field to entry 160 and disables it.
    CHTMLOptionsDlg fixed;
    fixed.fixedDevice = 1;
    DialogScript second;
    second.Then<CHTMLOptionsDlg>([](CHTMLOptionsDlg& d) {
        EXPECT_EQ(d.GetDlgItemText(htmloptions::kDeviceEdit), Text(160));
        EXPECT_FALSE(d.GetDlgItem(htmloptions::kDeviceEdit)->isEnabled());
        d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked);
    });
    EXPECT_EQ(fixed.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(second.Done());
}

TEST_F(HtmlReportWindowTest, OneFilledSlotWritesItsReportThroughTheFileChooser)
{
    // The name serves three purposes with different rules: whole in the dialog, with "<" and ">"
    // replaced by "_" as the proposed file name, and split and escaped in the HTML.
    Fill({{kFrRow, g_measured->fr48.get()}, {kThdRow, g_measured->thd48.get()}}, "[JACK] Card <1>");
    const std::string path = files.file("Card report.htm");
    ChooseFile(path);
    Report([](CHTMLOptionsDlg& d) {
        EXPECT_EQ(d.deviceName, "[JACK] Card <1>");
        EXPECT_EQ(d.conditions, "External loopback (line-out - line-in)");
        EXPECT_EQ(d.GetDlgItemText(htmloptions::kModeEdit), "24-bit, 48 kHz");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].openDialog);
    EXPECT_EQ(requests[0].defaultExtension, "htm");
    EXPECT_EQ(requests[0].fileName, "[JACK] Card _1_");
    EXPECT_EQ(requests[0].initialFolder, "/start");
    EXPECT_NE(requests[0].flags & OFN_OVERWRITEPROMPT, 0u);
    // The folder offered was "/start"; after saving, the window must remember the one the chooser
    // answered with.
    EXPECT_EQ(lastFolder, files.path().string());
    EXPECT_TRUE(boxes.Calls().empty());
    const std::string html = reporttest::ReadFile(path);
    EXPECT_NE(html.find("<td> Card &lt;1&gt;</td>"), std::string::npos);
    const auto images = reporttest::Images(html);
    ASSERT_EQ(images.size(), 2u);
    // The link is percent-encoded while the folder on disk has a plain space, as the next check
    // shows.
    EXPECT_EQ(images[0].source, "Card%20report/fr.png");
    EXPECT_EQ(reporttest::PngSize(files.file("Card report/fr.png")), std::make_pair(images[0].width, images[0].height));
    EXPECT_EQ(reporttest::PngSize(files.file("Card report/thd.png")), std::make_pair(images[1].width, images[1].height));
    // The command must leave the window usable again after its dialogs.
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(HtmlReportWindowTest, SlotChooserOrTicksPickTheComparedSlots)
{
    Fill({{kFrRow, g_measured->fr48.get()}, {kThdRow, g_measured->thd48.get()}}, "Alpha & co");
    Fill({{kFrRow, g_measured->fr48b.get()}}, "Beta");
    Fill({{kFrRow, g_measured->fr48.get()}, {kThdRow, g_measured->thd48b.get()}}, "Гамма");

    // No tick: the chooser lists the filled slots; the first and third are kept.
    TickOnly({});
    ChooseFile(files.file("two.htm"));
    Report([](CHTMLOptionsDlg& d) {
               EXPECT_EQ(d.GetDlgItemText(htmloptions::kDeviceEdit), Text(160));
               d.SendCommand(ui::IDOK, ui::Notify::Clicked);
           },
           [](CSelectMultipleSlotsDlg& d) {
               auto* list = d.Item<QListWidget>(1061);
               ASSERT_EQ(list->count(), 3);
               EXPECT_EQ(list->item(2)->text().toStdString(), "3: Гамма");
               // Unselecting the middle entry alone leaves the first and third, so the chooser
               // must open with its entries selected.
               list->item(1)->setSelected(false);
               resultstest::SaveScreenshot(d, "html_report_slot_choice.png");
               d.SendCommand(ui::IDOK, ui::Notify::Clicked);
           });
    ASSERT_EQ(requests.size(), 1u);
    // A comparison has no single device name, so the same entry 160 that fills the fixed device
    // field is proposed as the file name.
    EXPECT_EQ(requests[0].fileName, Text(160));
    std::string html = reporttest::ReadFile(files.file("two.htm"));
    std::vector<reporttest::Table> tables = reporttest::Tables(html);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0][0], (std::vector<std::string>{"Test", "Alpha &amp; co", "Гамма"}));
    EXPECT_EQ(reporttest::Images(html).size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(files.file("two/thd.png")));

    // Two ticks among three: exactly those two, in slot order, without the chooser.
    TickOnly({1, 2});
    ChooseFile(files.file("ticked.htm"));
    // No chooser step is scripted, so Report itself fails if the chooser appears.
    Report(nullptr);
    tables = reporttest::Tables(reporttest::ReadFile(files.file("ticked.htm")));
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0][0], (std::vector<std::string>{"Test", "Beta", "Гамма"}));
    // Row 4 is the header plus the zero-based THD row. Beta has no THD result and shows "N/A",
    // while the other cell must agree with what the window itself shows for slot 2.
    EXPECT_EQ(tables[0][4], (std::vector<std::string>{"THD, %:", "N/A", reporttest::InnerText(window->CellText(2, kThdRow))}));
    EXPECT_TRUE(boxes.Calls().empty());
}

// Three slots of one name among four: the report the window writes numbers them by their slots, in
// its table and in its graphs' legends, as the window's own comparison graphs do.
TEST_F(HtmlReportWindowTest, SlotsOfTheSameNameAreNumberedByTheirSlots)
{
    Fill({{kFrRow, g_measured->fr48.get()}}, "My device");
    Fill({{kFrRow, g_measured->fr48b.get()}}, "Other");
    Fill({{kFrRow, g_measured->fr48.get()}}, "My device");
    Fill({{kFrRow, g_measured->fr48b.get()}}, "My device");
    // With four ticks the chooser is skipped and list positions equal slot numbers; "Other" still
    // uses up number 2, so the next device of the shared name is "3:".
    TickOnly({0, 1, 2, 3});
    testsupport::RecordingGraphWindows graphs;
    ChooseFile(files.file("same.htm"));
    Report(nullptr);
    const std::vector<reporttest::Table> tables = reporttest::Tables(reporttest::ReadFile(files.file("same.htm")));
    ASSERT_EQ(tables.size(), 1u);
    const std::vector<std::string> labels{"1: My device", "Other", "3: My device", "4: My device"};
    EXPECT_EQ(tables[0][0], (std::vector<std::string>{"Test", labels[0], labels[1], labels[2], labels[3]}));
    // The slots hold frequency responses only, so a single graph is drawn.
    ASSERT_EQ(graphs.records.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(graphs.records[0]->labels.begin(), graphs.records[0]->labels.begin() + 4),
              labels);
    // The numbers belong to the report alone; the stored slot name must stay as it was.
    EXPECT_EQ(window->Slot(2).name, "My device");
}

TEST_F(HtmlReportWindowTest, OneTickGivesTheSingleReport)
{
    Fill({{kFrRow, g_measured->fr48.get()}}, "Alpha");
    Fill({{kFrRow, g_measured->fr48b.get()}}, "Beta");
    // Two slots are filled but one tick is enough to avoid both the chooser and the comparison.
    TickOnly({1});
    ChooseFile(files.file("one.htm"));
    Report([](CHTMLOptionsDlg& d) {
        EXPECT_EQ(d.deviceName, "Beta");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    const std::string html = reporttest::ReadFile(files.file("one.htm"));
    EXPECT_NE(html.find(ReportText(0, 2)), std::string::npos);
    // The description, the summary and the one frequency response table, where a comparison would
    // have a single table.
    EXPECT_EQ(reporttest::Tables(html).size(), 3u);
}

TEST_F(HtmlReportWindowTest, RefusalsCancelsAndFailuresAreToldOnceAndLeaveOldFiles)
{
    // No results at all.
    window->SendCommand(kHtmlReport, ui::Notify::Clicked);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(351));
    EXPECT_EQ(boxes.Calls()[0].caption, Text(302));

    // Different sample rates are not compared.
    Fill({{kFrRow, g_measured->fr48.get()}}, "48 kHz");
    Fill({{kFrRow, g_measured->fr44.get()}}, "44 kHz");
    ChooseFile(files.file("never.htm"));
    // Placing results has ticked both slots, so the command sees a comparison of 48 and 44.1 kHz
    // and must refuse it.
    window->SendCommand(kHtmlReport, ui::Notify::Clicked);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text, Text(337));
    EXPECT_EQ(boxes.Calls()[1].caption, Text(338));
    // One ticked slot leaves no sample rates to compare, so the remaining steps get past the
    // refusal above.
    TickOnly({0});

    // Cancel in the options dialog, then in the file chooser: nothing written, window usable.
    Report([](CHTMLOptionsDlg& d) { d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked); });
    // The list is still empty, which shows that neither the refusal nor the cancelled options
    // dialog reached the file chooser.
    EXPECT_TRUE(requests.empty());
    ChooseFile("");
    Report(nullptr);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(files.file("never.htm")));

    // A file that cannot be created: one warning, the old file of another name untouched.
    ChooseFile(files.file("missing folder/r.htm"));
    Report(nullptr);
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[2].text, Text(353));
    EXPECT_EQ(boxes.Calls()[2].caption, Text(302));

    // An existing report is replaced whole, and no temporary file stays behind.
    const std::string old = files.file("old.htm");
    std::ofstream(old) << "old report";
    ChooseFile(old);
    Report(nullptr);
    EXPECT_EQ(boxes.Calls().size(), 3u);
    // rfind with start position 0 can match only at the beginning, so the result 0 means the file
    // starts with the doctype and nothing of the old text precedes it.
    EXPECT_EQ(reporttest::ReadFile(old).rfind("<!DOCTYPE html>", 0), 0u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(files.path()))
        ++entries;
    // The count also shows that the cancelled and failed attempts above created neither files nor
    // folders here.
    EXPECT_EQ(entries, 2) << "old.htm and its graph folder only";
}

}  // namespace
