// The graph windows the results window opens on its slots: the cursor read-out of a comparison
// names each slot's value, and a window whose slot result changes does not go on showing the
// old one.
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "results/PlotMath.h"
#include "results/SpectrumPlotView.h"
#include "tests/results/HtmlReportWindowFixture.h"

using namespace resultswin;
using reportwindowtest::DialogScript;
using reportwindowtest::FlushDeletes;
using reportwindowtest::g_measured;
using reportwindowtest::kFrRow;

namespace {

// A copy of a response with every level moved by db.
std::unique_ptr<TestDataFR> Shifted(const TestDataFR& r, float db)
{
    auto copy = std::make_unique<TestDataFR>(r);
    for (int c = 0; c < copy->curves->curveCount; ++c)
        for (int p = 0; p < copy->curves->pointCount; ++p)
            copy->curves->curves[c][p] += db;
    return copy;
}

// The level a response's curve holds at f as a cursor reads it: on the straight line the graph
// draws between the points around f at its logarithmic scale.
float LevelAt(const FRData& d, int curve, float f)
{
    int p = 0;
    while (p + 1 < d.pointCount && d.freq[p + 1] <= f)
        ++p;
    const float* v = d.curves[curve];
    if (p + 1 >= d.pointCount || d.freq[p] <= 0.0f || f <= d.freq[p])
        return v[p];
    const double t = std::log(static_cast<double>(f) / d.freq[p]) / std::log(static_cast<double>(d.freq[p + 1]) / d.freq[p]);
    return static_cast<float>(v[p] + t * (v[p + 1] - v[p]));
}

class SlotGraphsTest : public reportwindowtest::HtmlReportWindowFixture {
protected:
    // The graph windows of the results window still standing.
    std::vector<CSpectrumWindow*> Graphs() const
    {
        std::vector<CSpectrumWindow*> found;
        for (QObject* child : window->children())
            if (auto* g = dynamic_cast<CSpectrumWindow*>(child); g && !g->IsWindowDestroyed())
                found.push_back(g);
        return found;
    }

    // Moves the mouse over the plot at column x and returns the read-out and the frequency read.
    static std::string ReadOut(CSpectrumWindow& g, int x, float& freq)
    {
        QWidget* view = g.PlotView();
        const QPointF p(x, 100);
        QMouseEvent e(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
        freq = g.plot.XToFreq(static_cast<float>(x));
        return g.GetDlgItemText(graphwin::kCursorText);
    }

    static std::string Value(const char* name, float db)
    {
        char text[96];
        std::snprintf(text, sizeof text, ",  %s = %1.2f dB", name, static_cast<double>(db));
        return text;
    }

    static std::string Number(const char* separator, const char* name, float db)
    {
        char text[96];
        std::snprintf(text, sizeof text, "%s%s = %1.2f", separator, name, static_cast<double>(db));
        return text;
    }

    static std::string Head(float f)
    {
        char text[48];
        std::snprintf(text, sizeof text, "Cursor:  %d Hz", plotmath::Near(f));
        return text;
    }

};

TEST_F(SlotGraphsTest, ComparisonReadOutNamesEverySlotAndASingleSlotReadsLeftAndRight)
{
    const auto lower = Shifted(*g_measured->fr48, -5.0f);
    const auto higher = Shifted(*g_measured->fr48b, 2.5f);
    TestDataFR* shown[] = {g_measured->fr48.get(), g_measured->fr48b.get(), lower.get(), higher.get()};
    const char* names[] = {"Card A", "Card B", "Card C", "Card D"};
    for (int i = 0; i < 4; ++i)
        Fill({{kFrRow, shown[i]}}, names[i]);
    window->SendCommand(kRowButtons[kFrRow], ui::Notify::Clicked);
    ASSERT_EQ(Graphs().size(), 1u);
    CSpectrumWindow& comparison = *Graphs()[0];
    for (const int x : {120, 260, 400}) {
        float f = 0;
        const std::string text = ReadOut(comparison, x, f);
        char hz[32];
        std::snprintf(hz, sizeof hz, "%d Hz", plotmath::Near(f));
        std::string expected = hz;
        for (int i = 0; i < 4; ++i)
            expected += Number(i == 0 ? ",  " : ", ", names[i], LevelAt(*shown[i]->curves, 0, f));
        expected += " dB";
        EXPECT_EQ(text, expected) << x;
    }
    // However little of the line shows, it shows its start, and its tip holds all of it.
    auto* line = comparison.Item<QLineEdit>(graphwin::kCursorText);
    EXPECT_EQ(line->cursorPosition(), 0);
    EXPECT_EQ(line->toolTip().toStdString(), line->text().toStdString());
    resultstest::SaveScreenshot(comparison, "comparison_read_out.png");
    comparison.DestroyWindow();
    FlushDeletes();

    // One slot ticked: its own graph, the two channels of that result.
    TickOnly({1});
    window->SendCommand(kRowButtons[kFrRow], ui::Notify::Clicked);
    ASSERT_EQ(Graphs().size(), 1u);
    float f = 0;
    const std::string text = ReadOut(*Graphs()[0], 300, f);
    EXPECT_EQ(text, Head(f) + Value("left", LevelAt(*g_measured->fr48b->curves, 0, f)) +
                        Value("right", LevelAt(*g_measured->fr48b->curves, 1, f)));
}

// Slots of the same name are told apart in a comparison by their slot numbers, as the slot
// choosers name them; a name of its own stays as it is.
TEST_F(SlotGraphsTest, ComparisonReadOutAddsTheSlotNumberWhereNamesRepeat)
{
    const auto lower = Shifted(*g_measured->fr48, -5.0f);
    TestDataFR* shown[] = {g_measured->fr48.get(), g_measured->fr48b.get(), lower.get()};
    const char* names[] = {"[ALSA] Virtual loop-back", "Card B", "[ALSA] Virtual loop-back"};
    const char* labels[] = {"1: [ALSA] Virtual loop-back", "Card B", "3: [ALSA] Virtual loop-back"};
    for (int i = 0; i < 3; ++i)
        Fill({{kFrRow, shown[i]}}, names[i]);
    window->SendCommand(kRowButtons[kFrRow], ui::Notify::Clicked);
    ASSERT_EQ(Graphs().size(), 1u);
    CSpectrumWindow& comparison = *Graphs()[0];
    float f = 0;
    const std::string text = ReadOut(comparison, 260, f);
    std::string expected = std::to_string(plotmath::Near(f)) + " Hz";
    for (int i = 0; i < 3; ++i) {
        expected += Number(i == 0 ? ",  " : ", ", labels[i], LevelAt(*shown[i]->curves, 0, f));
        EXPECT_STREQ(comparison.plot.curveLabels[i], labels[i]) << "the legend too";
    }
    EXPECT_EQ(text, expected + " dB");
    resultstest::SaveScreenshot(comparison, "comparison_repeated_names.png");
}

TEST_F(SlotGraphsTest, GraphsOfASlotWhoseResultChangesCloseAndReopenOnTheNewResult)
{
    Fill({{kFrRow, g_measured->fr48b.get()}}, "Peaked");
    Fill({{kFrRow, g_measured->fr48.get()}}, "Flat");
    // A graph of each slot, and a comparison of both.
    QPointer<CSpectrumWindow> peaked, flat, both;
    auto open = [&](std::initializer_list<int> ticked) {
        const std::vector<CSpectrumWindow*> before = Graphs();
        TickOnly(ticked);
        window->SendCommand(kRowButtons[kFrRow], ui::Notify::Clicked);
        for (CSpectrumWindow* g : Graphs())
            if (std::find(before.begin(), before.end(), g) == before.end())
                return QPointer<CSpectrumWindow>(g);
        ADD_FAILURE() << "no graph opened";
        return QPointer<CSpectrumWindow>();
    };
    peaked = open({0});
    flat = open({1});
    both = open({0, 1});
    ASSERT_EQ(Graphs().size(), 3u);

    // The subtraction changes slot 1's response (Peaked - Flat): its graphs go, Flat's stays.
    resultstest::Subtract(*window, 0, 1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(358));
    FlushDeletes();
    EXPECT_TRUE(peaked.isNull());
    EXPECT_TRUE(both.isNull());
    ASSERT_FALSE(flat.isNull());
    EXPECT_TRUE(flat->isVisible());

    // Opened again, the graph shows what the slot now holds, point by point.
    peaked = open({0});
    ASSERT_FALSE(peaked.isNull());
    const FRData& shown = *peaked->plot.frData;
    const FRData& p = *g_measured->fr48b->curves;
    const FRData& f = *g_measured->fr48->curves;
    ASSERT_EQ(shown.pointCount, p.pointCount);
    for (int i = 1; i < shown.pointCount; i += 7)
        EXPECT_EQ(shown.curves[0][i], p.curves[0][i] - f.curves[0][i]) << shown.freq[i];

    // Microphone data loaded into the Flat slot (Clear): its graph goes, the other stays.
    const std::string mic = files.file("mic.mdf");
    {
        std::ofstream out(mic);
        out << "MDF1\nx\nx\nModel=MK2\nSerial=0042\nx\nx\nPoints=2\nx\n1 20 -1 0\n2 20000 1 0\n";
    }
    SetFileChooserBackend([&mic](const FileChooserRequest&) { return FileChooserAnswer{1, {mic}, 3}; });
    {
        DialogScript script;
        script.Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) {
                  d.Item<QListWidget>(1061)->setCurrentRow(1);
                  d.SendCommand(ui::IDOK, ui::Notify::Clicked);
              })
            .Then<CSelectSlotDlg>([](CSelectSlotDlg& d) {
                d.Item<QListWidget>(1061)->setCurrentRow(1);
                d.SendCommand(ui::IDOK, ui::Notify::Clicked);
            })
            .Then<CBlendDlg>([](CBlendDlg& d) { d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked); });
        window->OnOpen();
        EXPECT_TRUE(script.Done());
    }
    FlushDeletes();
    EXPECT_EQ(window->Slot(1).name, "MK2 #0042");
    EXPECT_TRUE(flat.isNull());
    ASSERT_FALSE(peaked.isNull());
    EXPECT_TRUE(peaked->isVisible());
    EXPECT_EQ(Graphs().size(), 1u);
}

}  // namespace
