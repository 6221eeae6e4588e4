// The statistics windows: what they show (every figure whole, whatever its sign and length), how
// they end, and the THD result opening its own.
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QKeyEvent>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "engine/views/GraphWindow.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/UiState.h"
#include "results/StatisticsDialogs.h"
#include "tests/support/TestSupport.h"

namespace {

// Delivers every pending deleteLater() at once. The tests run no event loop that would do it, so
// without this call a closed window would still exist, be found among the parent's children and
// keep its QPointers set.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Goes straight to the widget and returns once the key is handled, so the window needs no keyboard
// focus. sendEvent does not take ownership, which is why the event can live on the stack.
void PressEscape(QWidget& w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
}

// Writes a picture of the window under the build's screenshots folder.
void SaveScreenshot(QWidget& window, const char* name)
{
    // The assertion below leaves only this helper: a picture that cannot be saved marks the test
    // as failed, but the calling test runs on.
    const std::filesystem::path folder = testsupport::BinDir() / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// Why the edit does not show its text whole, or empty when it does. Qt scrolls a one-line edit's
// text that is wider than the edit so that the cursor shows, and cuts the rest: with the cursor
// at either end, the text position at the edit's left inner edge must be the start of the text
// and the one at its right inner edge the end.
std::string CutText(QLineEdit& edit)
{
    const int length = static_cast<int>(edit.text().size());
    const int y = edit.height() / 2;
    const QMargins m = edit.textMargins();
    constexpr int kFrame = 2;  // inside the frame, where the text is drawn
    // Pixel columns just inside the frame and the text margins. An edit 60 px wide without margins
    // is probed at x = 2 and x = 60 - 1 - 2 = 57.
    const int left = kFrame + m.left(), right = edit.width() - 1 - kFrame - m.right();
    // Both ends are tried because each shows a different cut: with the cursor at 0 a text too wide
    // loses its tail (last < length), with the cursor at the end it loses its head (first > 0). An
    // empty text passes, as both positions are 0. The cursor is moved for good, so an edit that
    // passes is left with it at the end.
    for (const int cursor : {0, length}) {
        edit.setCursorPosition(cursor);
        const int first = edit.cursorPositionAt(QPoint(left, y));
        const int last = edit.cursorPositionAt(QPoint(right, y));
        if (first != 0 || last != length)
            return "\"" + edit.text().toStdString() + "\" shows characters " + std::to_string(first) + " to " +
                   std::to_string(last) + " of " + std::to_string(length) + " (cursor at " + std::to_string(cursor) +
                   ", edit " + std::to_string(edit.width()) + " px)";
    }
    return {};
}

// A label shows its text whole: on its one line, or, when it wraps, in its height.
bool LabelShowsWhole(const QLabel& label)
{
    if (label.text().isEmpty())
        return true;
    // A wrapping label can take more lines than it has room for, so the height its text needs at
    // the present width is compared with the height it has. The one-line case is left to the fit
    // check of the UI code.
    return label.wordWrap() ? label.heightForWidth(label.width()) <= label.height() : ui::LabelTextFits(&label);
}

// Gives each test a hidden parent window, default options and real statistics windows. The windows
// under test are direct children of the parent, which is how the tests find them and how they are
// cleaned up.
class StatisticsDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // UI state and options are global and may carry over from an earlier test, so they are put
        // back before the parent window is made. The opener installed here is taken out again in
        // TearDown.
        ui::ResetUiState();
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetGraphWindowFactory();
        InstallStatisticsWindows();
        parent = std::make_unique<CWnd>();
        parent->resize(600, 400);
    }
    void TearDown() override
    {
        // The parent goes first and takes its child windows with it. Deletes still pending are
        // then delivered while the opener, UI state and options are as the test left them; only
        // afterwards are those reset.
        parent.reset();
        FlushDeletes();
        ResetStatisticsWindowOpener();
        ui::ResetUiState();
        g_options.Reset();
    }

    // Lists the windows in the order they were opened. A window that was closed but whose deferred
    // delete has not run is still listed, so callers use FlushDeletes() before they count again.
    std::vector<CStatisticsDlg*> OpenWindows() const
    {
        const QList<CStatisticsDlg*> found = parent->findChildren<CStatisticsDlg*>(Qt::FindDirectChildrenOnly);
        return {found.begin(), found.end()};
    }

    std::unique_ptr<CWnd> parent;
};

// The label texts of a window, in creation order.
std::vector<std::string> Labels(const QWidget& w)
{
    std::vector<std::string> out;
    for (const QLabel* l : w.findChildren<QLabel*>())
        out.push_back(l->text().toStdString());
    return out;
}

TEST_F(StatisticsDialogsTest, ThdResultShowsItsSixValues)
{
    // Each pair is left, then right channel. The values lie on both sides of the 0.01 limit for
    // the fourth decimal: 0.00345 is below it and shows four decimals, 0.0125 is above it and
    // shows three, as 0.013.
    TestDataTHD result;
    result.thdPercent = {0.00345f, 1.2344f};
    result.thdNoisePercent = {0.0125f, -400.0f};
    result.thdNoiseWeightedPercent = {0.0101f, 12.5f};

    result.Show(parent.get(), true, false);

    const std::vector<CStatisticsDlg*> windows = OpenWindows();
    // An assertion rather than an expectation, because the next line indexes the list.
    ASSERT_EQ(windows.size(), 1u);
    CStatisticsDlg& w = *windows[0];
    EXPECT_NE(dynamic_cast<CStatTHDDlg*>(&w), nullptr);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.GetWindowText(), "Total harmonic distortion");
    const struct {
        int id;
        const char* text;
    } fields[] = {
        // left: THD (below 0.01 %: four decimals, as the results table), THD + N, THD + N (A)
        {1023, "0.0034"}, {1025, "0.013"}, {1027, "0.010"},
        {1031, "1.234"}, {1033, "N/A"}, {1035, "12.500"},  // right; -400 is a silent channel
    };
    for (const auto& f : fields) {
        EXPECT_EQ(w.GetDlgItemText(f.id), f.text) << f.id;
        auto* edit = w.Item<QLineEdit>(f.id);
        ASSERT_NE(edit, nullptr) << f.id;
        EXPECT_TRUE(edit->isReadOnly());
        // The mask keeps only the horizontal centring flag, so a vertical alignment set on the
        // edit does not matter.
        EXPECT_EQ(edit->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    const std::vector<std::string> labels = Labels(w);
    for (const char* text : {"Left", "Right", "THD:", "THD + noise:", "THD + noise (A):", "%"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
    SaveScreenshot(w, "statistics-thd.png");
}

TEST_F(StatisticsDialogsTest, EveryKindShowsItsTextsInItsEdits)
{
    const struct {
        StatisticsKind kind;
        const char* caption;
        // In the order of the text fields: fields[i] belongs in the edit ids[i]. An edit of the
        // right column has the id of its left neighbour plus 8, such as 1023 and 1031; the kinds
        // with only 1023 and 1025 have no right column.
        std::vector<int> ids;
        const char* firstLabel;
        const char* widest;  // the widest text of a field in the window's format
        const char* picture;
    } cases[] = {
        {StatisticsKind::kCrosstalk, "Stereo crosstalk", {1023, 1025, 1027, 1031, 1033, 1035}, "L -> R", "-400.0",
         "statistics-crosstalk.png"},
        {StatisticsKind::kDynamicRange, "Dynamic range", {1023, 1025, 1029, 1031, 1033, 1037}, "Left", "-400.0",
         "statistics-dynamic-range.png"},
        {StatisticsKind::kFrequencyResponse, "Frequency response", {1023, 1025}, "Deviations in 40 Hz - 15 kHz range:",
         "+12.34, -10.25", "statistics-frequency-response.png"},
        {StatisticsKind::kThdSetOfTones, "Total harmonic distortion (set of tones)", {1023, 1025}, "THD Level -6 dB",
         "-80.12, -95.40", "statistics-set-of-tones.png"},
        {StatisticsKind::kImd, "Intermodulation distortion", {1023, 1025, 1031, 1033}, "Left", "100.000",
         "statistics-imd.png"},
        {StatisticsKind::kImdSwept, "IMD (swept frequency)", {1023, 1025, 1027, 1031, 1033, 1035}, "Left", "100.000",
         "statistics-imd-swept.png"},
        {StatisticsKind::kNoise, "Noise level", {1023, 1025, 1027, 1029, 1031, 1033, 1035, 1037}, "Left", "-400.0",
         "statistics-noise.png"},
        {StatisticsKind::kThd, "Total harmonic distortion", {1023, 1025, 1027, 1031, 1033, 1035}, "Left", "100.000",
         "statistics-thd-widest.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        StatisticsTexts texts;
        texts.kind = c.kind;
        // All fields get a distinct text, also those the kind has no edit for. A text in the wrong
        // edit is then seen by its number: in the dynamic range window v2 must be in 1029, not in
        // 1027.
        for (int i = 0; i < kMaxStatisticsFields; ++i)
            texts.fields[i] = "v" + std::to_string(i);
        ASSERT_EQ(StatisticsFieldCount(c.kind), static_cast<int>(c.ids.size()));

        OpenStatisticsWindow(parent.get(), texts);

        std::vector<CStatisticsDlg*> windows = OpenWindows();
        ASSERT_EQ(windows.size(), 1u);
        CStatisticsDlg& w = *windows[0];
        EXPECT_EQ(w.GetWindowText(), c.caption);
        // Compares the whole list, so a missing, extra or reordered id fails. The count of
        // QLineEdit children below also catches an edit that is not in the list.
        EXPECT_EQ(w.EditIds(), c.ids);
        for (std::size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(w.GetDlgItemText(c.ids[i]), "v" + std::to_string(i)) << c.ids[i];
        EXPECT_EQ(w.findChildren<QLineEdit*>().size(), static_cast<qsizetype>(c.ids.size()));
        const std::vector<std::string> labels = Labels(w);
        EXPECT_NE(std::find(labels.begin(), labels.end(), c.firstLabel), labels.end());
        // Only for the picture: the window's own texts are replaced by the widest one, and
        // UpdateData(false) carries them into the edits. Whether they fit is checked in
        // NegativeLongAndMissingFiguresShowWhole.
        for (std::size_t i = 0; i < c.ids.size(); ++i)
            w.texts[i] = c.widest;
        w.UpdateData(false);
        SaveScreenshot(w, c.picture);
        // The window must be gone before the next kind opens, since each round expects to find
        // exactly one.
        w.DestroyWindow();
        FlushDeletes();
    }
}

TEST_F(StatisticsDialogsTest, OkEscAndCloseBoxEndAndDeleteTheWindow)
{
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the window is
        // handed in as the argument.
        void (*close)(CStatisticsDlg&);
    } cases[] = {
        {"OK", [](CStatisticsDlg& w) { w.Item<QPushButton>(1)->click(); }},
        {"Esc", [](CStatisticsDlg& w) { PressEscape(w); }},
        {"close box", [](CStatisticsDlg& w) { w.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatisticsTexts texts;
        OpenStatisticsWindow(parent.get(), texts);
        ASSERT_EQ(OpenWindows().size(), 1u);
        // Becomes null when the window is deleted, so the check after closing never touches a
        // dangling pointer. A window that was merely hidden would leave it set and fail the test.
        QPointer<CStatisticsDlg> w = OpenWindows()[0];
        c.close(*w);
        FlushDeletes();
        EXPECT_TRUE(w.isNull());
        EXPECT_TRUE(OpenWindows().empty());
    }
}

TEST_F(StatisticsDialogsTest, TwoWindowsOfOneResultAreIndependent)
{
    TestDataTHD result;
    result.thdPercent = {0.5f, 0.25f};
    result.Show(parent.get(), true, false);
    result.thdPercent = {0.75f, 0.125f};  // the first window keeps its own texts
    result.Show(parent.get(), true, false);

    // Creation order: index 0 is the window with 0.5 (left), index 1 the one with 0.75.
    std::vector<CStatisticsDlg*> windows = OpenWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->GetDlgItemText(1023), "0.500");
    EXPECT_EQ(windows[1]->GetDlgItemText(1023), "0.750");
    QPointer<CStatisticsDlg> first = windows[0];
    QPointer<CStatisticsDlg> second = windows[1];
    PressEscape(*first);
    FlushDeletes();
    EXPECT_TRUE(first.isNull());
    // Asserted before the pointer is used: closing the first window must not have deleted the
    // second. Its right-hand value is then read to show that its texts are intact too.
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->GetDlgItemText(1031), "0.125");
}

TEST_F(StatisticsDialogsTest, ClosingTheParentClosesEveryStatisticsWindow)
{
    StatisticsTexts texts;
    texts.kind = StatisticsKind::kNoise;
    OpenStatisticsWindow(parent.get(), texts);
    texts.kind = StatisticsKind::kImd;
    OpenStatisticsWindow(parent.get(), texts);
    // Guarded pointers, as the windows are looked at after the parent that owns them is gone.
    std::vector<QPointer<CStatisticsDlg>> windows;
    for (CStatisticsDlg* w : OpenWindows())
        windows.emplace_back(w);
    ASSERT_EQ(windows.size(), 2u);

    // TearDown resets the same pointer again, which does nothing once it is empty.
    parent.reset();
    FlushDeletes();
    for (const auto& w : windows)
        EXPECT_TRUE(w.isNull());
}

TEST_F(StatisticsDialogsTest, NegativeLongAndMissingFiguresShowWhole)
{
    // Per kind, figures its result class writes: large negative levels (small percentages in the
    // percentage windows) and the widest texts of each format: levels just above the -400 of a
    // silent channel, the +/-1000 of a band that holds no point, percentages of a clipped device.
    const struct {
        StatisticsKind kind;
        const char* name;
        std::vector<std::string> negative, longest;  // per row, repeated for the right column
    } cases[] = {
        {StatisticsKind::kCrosstalk, "crosstalk", {"-145.7", "-132.1", "-110.3"}, {"-398.9", "-250.4", "-199.9"}},
        {StatisticsKind::kDynamicRange, "dynamic-range", {"-12.3", "-8.4", "-99.99"}, {"398.9", "145.9", "-100.00"}},
        {StatisticsKind::kFrequencyResponse, "frequency-response", {"-0.05, -121.12", "-115.47, -121.12"},
         {"-1000.00, +1000.00", "+123.45, -398.76"}},
        {StatisticsKind::kThdSetOfTones, "set-of-tones", {"-115.47, -121.12", "-105.06, -118.70"},
         {"-1000.00, +1000.00", "-398.90, -398.90"}},
        {StatisticsKind::kImd, "imd", {"0.0001", "0.0012"}, {"141.421", "100.000"}},
        {StatisticsKind::kImdSwept, "imd-swept", {"0.0001", "0.0012", "0.0099"}, {"141.421", "100.000", "99.999"}},
        {StatisticsKind::kNoise, "noise", {"-145.7", "-150.1", "-120.0", "-99.99"},
         {"-398.9", "-250.4", "-199.9", "-100.00"}},
        {StatisticsKind::kThd, "thd", {"0.0001", "0.0012", "0.0099"}, {"141.421", "100.000", "99.999"}},
    };
    for (const auto& c : cases) {
        // Each kind is opened once per variant, so the eight kinds give 24 windows and as many
        // pictures.
        for (const char* variant : {"negative", "long", "missing"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + variant + " figures");
            const int count = StatisticsFieldCount(c.kind);
            const std::vector<std::string>& source = std::string(variant) == "negative" ? c.negative : c.longest;
            StatisticsTexts texts;
            texts.kind = c.kind;
            // The index wraps round the source list. Crosstalk has six fields and three texts, so
            // field 4, the second row on the right, gets text 4 % 3 = 1, "-132.1" in the negative
            // variant. The "missing" variant ignores the list and puts "N/A" everywhere.
            for (int i = 0; i < count; ++i)
                texts.fields[static_cast<std::size_t>(i)] =
                    std::string(variant) == "missing" ? "N/A" : source[static_cast<std::size_t>(i) % source.size()];

            OpenStatisticsWindow(parent.get(), texts);
            const QList<CStatisticsDlg*> windows = parent->findChildren<CStatisticsDlg*>(Qt::FindDirectChildrenOnly);
            ASSERT_EQ(windows.size(), 1);
            CStatisticsDlg& w = *windows[0];
            // Lets pending show, resize and layout events take effect first, because the checks
            // below measure the edits and labels at their final size.
            QCoreApplication::processEvents();
            for (int i = 0; i < count; ++i) {
                const int id = w.EditIds()[static_cast<std::size_t>(i)];
                auto* edit = w.Item<QLineEdit>(id);
                ASSERT_NE(edit, nullptr) << id;
                EXPECT_EQ(edit->text().toStdString(), texts.fields[static_cast<std::size_t>(i)]) << id;
                EXPECT_EQ(CutText(*edit), "") << "edit " << id;
                // pixelSize() is -1 for a font whose size was set in points; the height from the
                // font metrics stands in for it then. This keeps a text from passing merely by
                // being shrunk below the smallest allowed size.
                EXPECT_GE(edit->font().pixelSize() > 0 ? edit->font().pixelSize() : QFontMetrics(edit->font()).height(),
                          ui::kSmallestFittedPixels);
            }
            for (const QLabel* label : w.findChildren<QLabel*>()) {
                EXPECT_TRUE(LabelShowsWhole(*label)) << label->text().toStdString();
            }
            SaveScreenshot(w, ("statistics-fit-" + std::string(c.name) + "-" + variant + ".png").c_str());
            w.DestroyWindow();
            FlushDeletes();
        }
    }
}

}  // namespace
