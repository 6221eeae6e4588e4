// The statistics windows: what they show, how they end, and the THD result opening its own.
#include <QApplication>
#include <QCoreApplication>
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
#include "platform/ui/UiState.h"
#include "results/StatisticsDialogs.h"
#include "tests/support/TestSupport.h"

namespace {

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void PressEscape(QWidget& w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
}

// Writes a picture of the window under the build's screenshots folder.
void SaveScreenshot(QWidget& window, const char* name)
{
    const std::filesystem::path folder = testsupport::BinDir() / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

class StatisticsDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        parent.reset();
        FlushDeletes();
        ResetStatisticsWindowOpener();
        ui::ResetUiState();
        g_options.Reset();
    }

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
    TestDataTHD result;
    result.thdPercent = {0.00345f, 1.2344f};
    result.thdNoisePercent = {0.0125f, -400.0f};
    result.thdNoiseWeightedPercent = {0.0101f, 12.5f};

    result.Show(parent.get(), true, false);

    const std::vector<CStatisticsDlg*> windows = OpenWindows();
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
        for (int i = 0; i < kMaxStatisticsFields; ++i)
            texts.fields[i] = "v" + std::to_string(i);
        ASSERT_EQ(StatisticsFieldCount(c.kind), static_cast<int>(c.ids.size()));

        OpenStatisticsWindow(parent.get(), texts);

        std::vector<CStatisticsDlg*> windows = OpenWindows();
        ASSERT_EQ(windows.size(), 1u);
        CStatisticsDlg& w = *windows[0];
        EXPECT_EQ(w.GetWindowText(), c.caption);
        EXPECT_EQ(w.EditIds(), c.ids);
        for (std::size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(w.GetDlgItemText(c.ids[i]), "v" + std::to_string(i)) << c.ids[i];
        EXPECT_EQ(w.findChildren<QLineEdit*>().size(), static_cast<qsizetype>(c.ids.size()));
        const std::vector<std::string> labels = Labels(w);
        EXPECT_NE(std::find(labels.begin(), labels.end(), c.firstLabel), labels.end());
        for (std::size_t i = 0; i < c.ids.size(); ++i)
            w.texts[i] = c.widest;
        w.UpdateData(false);
        SaveScreenshot(w, c.picture);
        w.DestroyWindow();
        FlushDeletes();
    }
}

TEST_F(StatisticsDialogsTest, OkEscAndCloseBoxEndAndDeleteTheWindow)
{
    const struct {
        const char* name;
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

    std::vector<CStatisticsDlg*> windows = OpenWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->GetDlgItemText(1023), "0.500");
    EXPECT_EQ(windows[1]->GetDlgItemText(1023), "0.750");
    QPointer<CStatisticsDlg> first = windows[0];
    QPointer<CStatisticsDlg> second = windows[1];
    PressEscape(*first);
    FlushDeletes();
    EXPECT_TRUE(first.isNull());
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
    std::vector<QPointer<CStatisticsDlg>> windows;
    for (CStatisticsDlg* w : OpenWindows())
        windows.emplace_back(w);
    ASSERT_EQ(windows.size(), 2u);

    parent.reset();
    FlushDeletes();
    for (const auto& w : windows)
        EXPECT_TRUE(w.isNull());
}

}  // namespace
