// The level adjustment windows: language texts, a calibration round's values, and how they end.
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "app/StatCalDlg.h"
#include "core/LanguageTexts.h"
#include "platform/ui/UiState.h"
#include "tests/support/TestSupport.h"

namespace {

// Opens the level adjustment windows, feeds them rounds of values and reads back item texts and
// the colours of single pixels in a grabbed picture. The fixture loads the English texts first,
// since the expected strings depend on the language. A window reports its end through pointers
// handed to its constructor and is deleted later by a posted event. No event loop runs in these
// tests, so that deletion has to be delivered by hand before a test can check that the window is
// gone.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The folder is created first because saving a picture doesn't create directories. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void SaveScreenshot(QWidget& window, const char* name)
{
    const std::filesystem::path folder = testsupport::BinDir() / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

class LevelWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::ResetUiState();
        ResetLanguages();
        const std::string folder = (testsupport::SourceDir() / "resources" / "Language").string();
        // Load searches the list of names filled here, so the enumeration has to come first. A
        // failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(EnumerateLanguages(folder.c_str()));
        ASSERT_TRUE(Load("English"));
        owner = std::make_unique<CWnd>();
        owner->resize(600, 400);
    }
    void TearDown() override
    {
        // The owner and any windows waiting for deletion go first, while the language texts and UI
        // state they were made with still exist.
        owner.reset();
        FlushDeletes();
        ResetLanguages();
        ui::ResetUiState();
    }

    // The window gets the addresses of the fixture's open and result, which therefore have to
    // outlive it. The caller doesn't delete the returned pointer: the window goes by itself after
    // it is closed.
    CStatCalDlg* OpenMeterWindow()
    {
        auto* w = new CStatCalDlg(owner.get(), &open, &result);
        w->Create(owner.get());
        w->ShowWindow(ui::SW_SHOW);
        return w;
    }

    // Looks the language up by name, so tests don't depend on its place in the list. An unknown
    // name gives false and leaves the loaded language as it was.
    static bool Load(const std::string& language)
    {
        for (int i = 0; i < LanguageCount; ++i)
            if (std::string(LanguageNames[i]) == language)
                return LoadLanguage(i);
        return false;
    }

    // In RGB32 pixel() always returns an alpha of 0xFF, which the colour constants below include.
    static QImage Picture(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<CWnd> owner;
    // The starting values differ from every expected end: closing must turn open to 0 and result
    // to 1 or 2.
    int open = 1;
    int result = 0;
};

// Pixel colours of the window's drawing, client coordinates.
constexpr QRgb kLampRed = 0xFFFF0000, kLampDarkRed = 0xFF600000, kLampGreen = 0xFF00FF00;
constexpr QRgb kLitGreen = 0xFF00FF00, kLitYellow = 0xFFF0F000, kUnlitGreen = 0xFF004B00;
constexpr QRgb kUnlitYellow = 0xFF464600;

// Segment i of the bar whose left edge is x: its top row is 238 - 3i - 4.
QRgb BarSegment(const QImage& image, int x, int i) { return image.pixel(x + 7, 238 - 3 * i - 4); }
// The rectangle is given as left, top, right, bottom, not as width and height: {10, 20, 22, 32} is
// sampled at (16, 26).
QRgb LampCentre(const QImage& image, const int (&r)[4]) { return image.pixel((r[0] + r[2]) / 2, (r[1] + r[3]) / 2); }

TEST_F(LevelWindowTest, FreshWindowShowsTheHintUnlitBarsAndARedSummary)
{
    CStatCalDlg* w = OpenMeterWindow();
    EXPECT_EQ(w->GetWindowText(), "Adjusting levels");
    EXPECT_EQ(w->GetDlgItemText(1172), "Recorded level");
    EXPECT_EQ(w->GetDlgItemText(1184), "L --> R");
    EXPECT_EQ(w->GetDlgItemText(1193), "Distortion (clipping?)");
    EXPECT_EQ(w->GetDlgItemText(1198), "(approx.)");
    EXPECT_EQ(w->GetDlgItemText(1), "Start test");
    EXPECT_EQ(w->GetDlgItemText(2), "Cancel");
    EXPECT_EQ(w->GetDlgItemText(1185), "0");
    EXPECT_EQ(w->GetDlgItemText(1023), "");
    EXPECT_EQ(w->GetDlgItemText(1031), "");
    EXPECT_EQ(w->GetDlgItemText(1125), "HINT: Adjust your recording/playback levels");
    EXPECT_EQ(w->GetDlgItemText(1126), "");

    const QImage image = Picture(*w);
    // The sampled rows are 234, 144 and 60. Segment 58 is already in the yellow part of the bar.
    for (int i : {0, 30, 58})
        EXPECT_EQ(BarSegment(image, CStatCalDlg::kLeftBarX, i), i < 58 ? kUnlitGreen : kUnlitYellow) << i;
    EXPECT_EQ(BarSegment(image, CStatCalDlg::kRightBarX, 0), kUnlitGreen);
    EXPECT_EQ(LampCentre(image, CStatCalDlg::kLeakageLamps[0]), kLampDarkRed);
    EXPECT_EQ(LampCentre(image, CStatCalDlg::kDistortionLamps[1]), kLampDarkRed);
    // The summary lamp has no dark state here: it is full red until a round turns it green.
    EXPECT_EQ(LampCentre(image, CStatCalDlg::kSummaryLamp), kLampRed);
}

TEST_F(LevelWindowTest, RoundFillsTextsBarsAndLamps)
{
    CStatCalDlg* w = OpenMeterWindow();
    LevelRound round;
    round.leftLevelText = "-1.0";
    round.rightLevelText = "-4.5";
    round.adviceText = Text(118);
    // The second argument gives the types of the values that follow: 2.5 as %f and 110 as %d.
    round.infoText = FormatText(117, "%f%d", 2.5, 110);
    round.barLevelLeft = -1.0f;
    round.barLevelRight = -4.5f;
    // The two pairs are set opposite to each other, so swapped channels or swapped lamp groups
    // would show.
    round.distortionLamps = {true, false};
    round.leakageLamps = {false, true};
    // True means green for this lamp, whereas true lights the other lamps red.
    round.summaryLamp = true;

    w->ShowRound(round);

    EXPECT_EQ(w->GetDlgItemText(1023), "-1.0");
    EXPECT_EQ(w->GetDlgItemText(1031), "-4.5");
    EXPECT_EQ(w->GetDlgItemText(1125), Text(118));
    EXPECT_EQ(w->GetDlgItemText(1126), "Latency: 2.5 ms (110 samples)");
    const QImage image = Picture(*w);
    // Left bar up to -1.0 dB (segment 58, yellow); right bar up to -4.5 dB (segment 51).
    EXPECT_EQ(BarSegment(image, CStatCalDlg::kLeftBarX, 57), kLitGreen);
    // Segments 57 and 58 are both lit, yet in different colours, which fixes the border between
    // green and yellow.
    EXPECT_EQ(BarSegment(image, CStatCalDlg::kLeftBarX, 58), kLitYellow);
    EXPECT_EQ(BarSegment(image, CStatCalDlg::kRightBarX, 51), kLitGreen);
    // The first segment above the level, at row 78, must stay dark; the last lit one is at row 81.
    EXPECT_EQ(BarSegment(image, CStatCalDlg::kRightBarX, 52), kUnlitGreen);
    EXPECT_EQ(BarSegment(image, CStatCalDlg::kRightBarX, 58), kUnlitYellow);
    EXPECT_EQ(LampCentre(image, CStatCalDlg::kDistortionLamps[0]), kLampRed);
    EXPECT_EQ(LampCentre(image, CStatCalDlg::kDistortionLamps[1]), kLampDarkRed);
    EXPECT_EQ(LampCentre(image, CStatCalDlg::kLeakageLamps[0]), kLampDarkRed);
    EXPECT_EQ(LampCentre(image, CStatCalDlg::kLeakageLamps[1]), kLampRed);
    EXPECT_EQ(LampCentre(image, CStatCalDlg::kSummaryLamp), kLampGreen);
    SaveScreenshot(*w, "level-adjustment.png");
}

// Every advice of every language can be read whole: a text longer than its box gets a vertical
// scroll bar that reaches its last line.
TEST_F(LevelWindowTest, EveryAdviceCanBeReadWhole)
{
    for (const char* language : {"English", "Russian"}) {
        ASSERT_TRUE(Load(language));
        CStatCalDlg* w = OpenMeterWindow();
        auto* box = w->Item<QPlainTextEdit>(1125);
        ASSERT_NE(box, nullptr);
        for (int entry = 118; entry <= 125; ++entry) {
            SCOPED_TRACE(std::string(language) + " entry " + std::to_string(entry));
            LevelRound round;
            round.adviceText = Text(entry);
            w->ShowRound(round);
            // Pending layout and scroll bar updates are handled before the sizes are read.
            QCoreApplication::processEvents();
            const QScrollBar* bar = box->verticalScrollBar();
            const int lines = box->document()->lineCount();
            // Whole lines only: a 50 pixel viewport with 16 pixel lines fits 3, and a partly
            // visible fourth counts as not fitting.
            const int fitting = box->viewport()->height() / box->fontMetrics().lineSpacing();
            if (lines > fitting) {
                EXPECT_TRUE(bar->isVisible()) << lines << " lines, " << fitting << " fit";
                EXPECT_GT(bar->maximum(), 0);
            }
        }
        if (std::string(language) == "Russian") {
            LevelRound round;
            round.adviceText = Text(120);
            w->ShowRound(round);
            SaveScreenshot(*w, "level-adjustment-russian-advice.png");
        }
        // The window is closed and deleted before the next language is loaded, so each window is
        // created under the language it is tested with.
        w->DestroyWindow();
        FlushDeletes();
    }
}

TEST_F(LevelWindowTest, StartTestCancelAndCloseBoxReportToTheCreator)
{
    const struct {
        const char* name;
        void (*close)(CStatCalDlg&);
        int result;
    } cases[] = {
        {"Start test", [](CStatCalDlg& w) { w.Item<QPushButton>(1)->click(); }, 1},
        {"Cancel", [](CStatCalDlg& w) { w.Item<QPushButton>(2)->click(); }, 2},
        {"close box", [](CStatCalDlg& w) { w.close(); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left open at 0 and its own result behind; without the reset a window
        // that reports nothing could pass.
        open = 1;
        result = 0;
        QPointer<CStatCalDlg> w = OpenMeterWindow();
        c.close(*w);
        // Both values are checked before the deletion is delivered, so they have to be written
        // during the close itself.
        EXPECT_EQ(open, 0);
        EXPECT_EQ(result, c.result);
        FlushDeletes();
        EXPECT_TRUE(w.isNull());
    }
}

TEST_F(LevelWindowTest, PlaybackOnlyWindowSaysDoneAndClearsTheDriversPointer)
{
    CStatCalExt* pointer = nullptr;
    auto* w = new CStatCalExt(nullptr, &pointer);
    // The window receives the address of this pointer before the pointer holds the window, so it
    // is filled in right after construction.
    pointer = w;
    w->Create(nullptr);
    w->ShowWindow(ui::SW_SHOW);
    EXPECT_EQ(w->GetWindowText(), "Adjusting levels");
    EXPECT_EQ(w->GetDlgItemText(1172), "The calibration signal is being played now. Press Done after you adjust levels.");
    EXPECT_EQ(w->GetDlgItemText(1), "Done");
    // A second, tracking pointer is needed because the window clears the first one itself, which
    // alone wouldn't prove that the object was deleted.
    QPointer<CStatCalExt> guard = w;
    w->Item<QPushButton>(1)->click();
    EXPECT_EQ(pointer, nullptr);
    FlushDeletes();
    EXPECT_TRUE(guard.isNull());
}

}  // namespace
