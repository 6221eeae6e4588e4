// Graph windows that are open while the user changes an option or the language: each takes the
// change at once, as a window opened after it would show it.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/OfferedFormats.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"
#include "engine/results/TestData.h"
#include "engine/views/SpectrumResultGraph.h"
#include "platform/profile/Profile.h"
#include "results/SpectrumDialogs.h"
#include "results/SpectrumPlotView.h"
#include "results/SpectrumWindow.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

// Drives the main window's options tree as a user would while graph windows stand open, then
// checks the plot state, control texts and cursor read-out of those windows. The helpers build
// synthetic responses and spectra, open one window per kind of result and find each new window by
// comparing the application's top-level windows before and after. The frequency-range and language
// tests share these graphs; the last test looks at the main window's own format lists. Texts that
// must vanish in Russian are gathered before the main window opens, because gathering them loads
// and resets the global language.
constexpr float kRate = 96000.0f;
constexpr float kLastAxisHz = 46000.0f;  // the swept-sine axis ends below half the rate

// A response of two curves over a logarithmic axis from 20 Hz to kLastAxisHz.
std::unique_ptr<FRData> Response(int points)
{
    auto fr = std::make_unique<FRData>(2, points, kRate);
    for (int i = 0; i < points; ++i) {
        // The exponent runs from 0 to 1, so the first point is 20 Hz and the last kLastAxisHz;
        // with 20 points each step multiplies by about 1.5. There must be at least 2 points, as 1
        // would divide zero by zero.
        fr->freq[i] = 20.0f * std::pow(kLastAxisHz / 20.0f, static_cast<float>(i) / static_cast<float>(points - 1));
        // Both curves are flat, so the read-out test can expect 0.50 dB and -60.00 dB wherever the
        // cursor lands.
        fr->curves[0][i] = 0.5f;
        fr->curves[1][i] = -60.0f;
    }
    return fr;
}

std::unique_ptr<SpectrumData> Spectrum()
{
    auto s = std::make_unique<SpectrumData>(2, 8192, kRate);
    for (int r = 0; r < 2; ++r)
        for (int b = 0; b < s->binCount; ++b)
            s->rows[r][b] = b == 85 ? -3.0f : -120.0f;
    return s;
}

// The graph windows of results, as the results window opens them, and the WAV spectrum view.
struct OpenedGraph {
    const char* what;
    float fullTop;  // the top of the view with the full range, Hz
    // Turns null when the window is destroyed, so a test can tell a closed graph from an open one.
    QPointer<CSpectrumWindow> window;
};

// Looks for a graph window absent from the earlier list, because topLevelWidgets promises no order
// that would show the newest. Gives null when none was opened; if several were, it gives whichever
// comes first.
CSpectrumWindow* Newest(const std::vector<CSpectrumWindow*>& before)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<CSpectrumWindow*>(w); s && std::find(before.begin(), before.end(), s) == before.end())
            return s;
    return nullptr;
}

std::vector<CSpectrumWindow*> GraphWindowsNow()
{
    std::vector<CSpectrumWindow*> all;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<CSpectrumWindow*>(w))
            all.push_back(s);
    return all;
}

// The tests rely on the order of the list: front() is the sweep graph and index 2 the noise
// spectrum. The data objects end with this function while the windows live on, so a window that
// kept a pointer to them would read freed memory.
std::vector<OpenedGraph> OpenResultGraphs(CWnd* parent)
{
    std::vector<OpenedGraph> opened;
    const auto open = [&](const char* what, float fullTop, const std::function<void()>& make) {
        // Must be taken before make() runs, or the new window would count as an old one.
        const std::vector<CSpectrumWindow*> before = GraphWindowsNow();
        make();
        opened.push_back({what, fullTop, Newest(before)});
    };
    const std::unique_ptr<FRData> response = Response(600);
    const std::unique_ptr<FRData> tones = Response(20);
    const std::unique_ptr<SpectrumData> spectrum = Spectrum();
    open("swept-sine response and THD", kLastAxisHz,
         [&] { TestData::CreateFrThdGraphWindow(response.get(), parent, nullptr, 1, true); });
    open("THD at a set of tones", kLastAxisHz,
         [&] { TestDataThdAc::CreateGraphWindow(tones.get(), parent, nullptr, 1, true); });
    // A spectrum reaches half the rate, 48000 Hz, while the response axis stops at 46000 Hz, so
    // the expected top differs by kind.
    open("noise spectrum", kRate / 2, [&] { CreateSpectrumResultGraph("Noise level", spectrum.get(), parent, nullptr, 1, true); });
    open("WAV spectrum", kRate / 2, [&] { ShowSpectrumWindow(spectrum.get(), parent, 1); });
    return opened;
}

class OpenGraphWindowsTest : public ServicesMainWindowTest {
protected:
    void TearDown() override
    {
        // GraphWindowsNow returns its own list, so destroying windows does not disturb the loop.
        for (CSpectrumWindow* w : GraphWindowsNow())
            w->DestroyWindow();
        // Carries out pending deleteLater calls now; a window left over could turn up in the next
        // test's GraphWindowsNow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServicesMainWindowTest::TearDown();
    }
};

TEST_F(OpenGraphWindowsTest, FullRangeRowChangesEveryOpenResultGraphAtOnce)
{
    Open();
    window->ReadOptionsFromTree();
    // The full range must be on at the start, or the first untick below would change nothing.
    ASSERT_TRUE(g_options.FullFreqs);
    std::vector<OpenedGraph> graphs = OpenResultGraphs(window.get());
    // The level adjustment's live spectrum keeps its own range whatever the option says.
    QPointer<CSpectrumWindow> live = new CSpectrumWindow();
    live->CreateWindow(window.get());
    const std::unique_ptr<SpectrumData> liveData = Spectrum();
    live->SetSpectrumData(liveData.get());
    live->SetFreqRange(19.0f, 21500.0f, liveData->binWidth, kRate / 2);
    live->ShowOnScreen(GraphWindow::kShow);

    CTreeGridWnd& tree = *window->OptionsTree();
    // A failed ASSERT in here leaves only the lambda, so the test still goes on to the next state.
    const auto expectViews = [&](const char* state, bool full) {
        for (const OpenedGraph& g : graphs) {
            ASSERT_TRUE(g.window) << g.what;
            // 19 Hz, or the first point of a response that starts above it.
            EXPECT_FLOAT_EQ(g.window->plot.viewFreqMin, std::max(19.0f, g.window->plot.freqLimitMin))
                << state << ": " << g.what;
            // With the option off each graph tops out at 21500 Hz; with it on the responses return
            // to 46000 Hz and the spectra to 48000 Hz.
            EXPECT_FLOAT_EQ(g.window->plot.viewFreqMax, full ? g.fullTop : 21500.0f) << state << ": " << g.what;
        }
        EXPECT_FLOAT_EQ(live->plot.viewFreqMax, 21500.0f) << state;
    };
    expectViews("opened", true);
    ASSERT_TRUE(tree.UserSetChecked(Row(3, 1), false));
    expectViews("full range unticked", false);
    graphs.front().window->Repaint();
    SaveScreenshot(*graphs.front().window, "graph-full-range-unticked.png");
    ASSERT_TRUE(tree.UserSetChecked(Row(3, 1), true));
    expectViews("full range ticked again", true);
    SaveScreenshot(*graphs.front().window, "graph-full-range-ticked.png");

    // Another display row leaves the user's zoom alone.
    CSpectrumWindow& zoomed = *graphs.front().window;
    // The full range is ticked at this point, so a line-width change that reapplied it would move
    // the top from 2000 to 46000 Hz.
    zoomed.plot.SetFreqView(1000.0f, 2000.0f);
    ASSERT_TRUE(tree.UserSetNumber(Row(3, 4), 2));
    EXPECT_FLOAT_EQ(zoomed.plot.viewFreqMin, 1000.0f);
    EXPECT_FLOAT_EQ(zoomed.plot.viewFreqMax, 2000.0f);
}

// ---- languages ----

// Every text of the English file, and every line of a text that lists several, whose Russian
// form differs: a window in Russian shows none of them.
std::set<std::string> TextsWithARussianForm()
{
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::size_t start = 0;
        // Empty pieces are kept, so even an empty text gives one line and front() below has an
        // element to read.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        out.push_back(text.substr(start));
        return out;
    };
    const auto load = [](const char* name) {
        EnumerateLanguages(SourceLanguageFolder().c_str());
        // If Russian is not found, nothing is loaded and the English texts come back a second
        // time, which leaves the result empty.
        for (int i = 0; i < LanguageCount; ++i)
            if (std::string(LanguageNames[i]) == name)
                LoadLanguage(i);
        std::vector<std::string> texts;
        for (int n = 0; n < kLanguageTextCount; ++n)
            texts.emplace_back(Text(n));
        return texts;
    };
    const std::vector<std::string> english = load("English");
    const std::vector<std::string> russian = load("Russian");
    // Keeps the Russian loaded here from carrying over into the window the test opens next.
    ResetLanguages();
    std::set<std::string> found;
    for (int n = 0; n < kLanguageTextCount; ++n) {
        const std::vector<std::string> e = lines(english[static_cast<std::size_t>(n)]);
        const std::vector<std::string> r = lines(russian[static_cast<std::size_t>(n)]);
        // Texts that are the same in both languages stay out, since a Russian window may show
        // them.
        if (english[static_cast<std::size_t>(n)] != russian[static_cast<std::size_t>(n)] && !e.front().empty())
            found.insert(english[static_cast<std::size_t>(n)]);
        // Single-line texts were handled whole above. For English lines A, B against Russian A, C
        // only B is added; an English line past the end of the Russian text is added too.
        for (std::size_t i = 0; e.size() > 1 && i < e.size(); ++i)
            if (i >= r.size() || e[i] != r[i])
                found.insert(e[i]);
    }
    return found;
}

// The texts a window shows: title, control texts, list items and tips; for a graph window also
// what its plot draws (labels, units).
std::vector<std::string> ShownTexts(QWidget& w)
{
    std::vector<std::string> texts{w.windowTitle().toStdString()};
    // Covers children at every depth. Kinds other than labels, buttons and combo boxes add only
    // their tips, so item texts of the options tree are not collected.
    for (QWidget* c : w.findChildren<QWidget*>()) {
        if (!c->toolTip().isEmpty())
            texts.push_back(c->toolTip().toStdString());
        if (auto* label = qobject_cast<QLabel*>(c))
            texts.push_back(label->text().toStdString());
        else if (auto* button = qobject_cast<QAbstractButton*>(c))
            texts.push_back(button->text().toStdString());
        else if (auto* combo = qobject_cast<QComboBox*>(c))
            for (int i = 0; i < combo->count(); ++i)
                texts.push_back(combo->itemText(i).toStdString());
    }
    if (auto* graph = dynamic_cast<CSpectrumWindow*>(&w)) {
        for (const char* label : graph->plot.curveLabels)
            texts.emplace_back(label);
        texts.push_back(graph->plot.freqUnitText);
        // Only the level unit in use counts, as yUnit picks it.
        texts.push_back(graph->plot.levelUnitTexts[graph->plot.yUnit]);
    }
    return texts;
}

void ExpectNoEnglishLeft(QWidget& w, const std::set<std::string>& english, const std::string& where)
{
    // Whole strings are compared, so an English word inside a composed text passes; the read-out
    // is therefore checked separately.
    for (const std::string& text : ShownTexts(w))
        EXPECT_EQ(english.count(text), 0u) << where << " shows \"" << text << "\", which has a Russian form";
}

// The read-out after the mouse passed over the middle of the plot.
std::string ReadOut(CSpectrumWindow& w)
{
    QWidget* view = w.PlotView();
    const QPointF p(view->width() / 2, view->height() / 2);
    QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move before it returns, so the text can be fetched at once and the
    // event can live on the stack.
    QCoreApplication::sendEvent(view, &move);
    return w.GetDlgItemText(graphwin::kCursorText);
}

TEST_F(OpenGraphWindowsTest, SwitchingToRussianTurnsOpenAndNewGraphWindowsRussianAndBack)
{
    const std::set<std::string> english = TextsWithARussianForm();
    // Guards against an empty set, with which every later search for leftover English would pass.
    ASSERT_TRUE(english.count("Frequency response & THD"));
    Open();
    window->ReadOptionsFromTree();
    std::vector<OpenedGraph> graphs = OpenResultGraphs(window.get());
    CSpectrumWindow& sweep = *graphs.front().window;
    EXPECT_EQ(sweep.GetWindowText(), "Frequency response & THD");
    // A search from the end limited to position 0 can match only at the start, so 0 means the text
    // begins with this prefix.
    EXPECT_EQ(ReadOut(sweep).rfind("Cursor:  ", 0), 0u);

    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), 1));
    ASSERT_STREQ(Text(45), "Язык");
    for (const OpenedGraph& g : graphs) {
        ASSERT_TRUE(g.window);
        ExpectNoEnglishLeft(*g.window, english, std::string("open ") + g.what);
    }
    EXPECT_EQ(sweep.GetWindowText(), "Частотная характеристика и THD");
    EXPECT_STREQ(sweep.plot.curveLabels[0], "Частотная характеристика");
    EXPECT_EQ(sweep.Item<QComboBox>(graphwin::kScaleCombo)->itemText(0).toStdString(), "Лин.");
    EXPECT_EQ(sweep.plot.freqUnitText, "Гц");
    const std::string readOut = ReadOut(sweep);
    EXPECT_EQ(readOut.rfind("Курсор:  ", 0), 0u) << readOut;
    EXPECT_NE(readOut.find(" Гц,  Частотная характеристика = 0.50 дБ,  THD = -60.00 дБ"), std::string::npos) << readOut;
    sweep.Repaint();
    SaveScreenshot(sweep, "graph-russian-after-switch.png");
    SaveScreenshot(*graphs[2].window, "graph-russian-spectrum-after-switch.png");

    // Windows opened now speak Russian from the start.
    for (const OpenedGraph& g : OpenResultGraphs(window.get())) {
        ASSERT_TRUE(g.window);
        ExpectNoEnglishLeft(*g.window, english, std::string("new ") + g.what);
    }

    // The same windows must take a second switch, back to the language they were opened in.
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), 0));
    EXPECT_EQ(sweep.GetWindowText(), "Frequency response & THD");
    EXPECT_STREQ(sweep.plot.curveLabels[1], "THD");
    EXPECT_EQ(sweep.plot.freqUnitText, "Hz");
    EXPECT_EQ(ReadOut(sweep).rfind("Cursor:  ", 0), 0u);
}

TEST_F(OpenGraphWindowsTest, MainWindowFormatListsAndRateMessagesSpeakTheLanguage)
{
    const std::set<std::string> english = TextsWithARussianForm();
    // Stored before Open so that the window starts in Russian, rather than being switched to it.
    WriteProfileString("TestOptions", "Language", "Russian");
    Open({MakeDevice("[ALSA] Card", "card", {16, 24}, {44100, 48000, 96000})},
         {MakeDevice("[ALSA] Card", "card", {16, 24}, {44100, 48000, 96000})});
    window->show();
    QCoreApplication::processEvents();
    ExpectNoEnglishLeft(*window, english, "main window");
    auto* depth = window->Item<QComboBox>(kBitDepth);
    auto* rate = window->Item<QComboBox>(kSampleRate);
    ASSERT_EQ(depth->count(), 2);
    EXPECT_EQ(depth->itemText(0).toStdString(), "16 бит");
    EXPECT_EQ(rate->itemText(0).toStdString(), "44.1 кГц");
    SaveScreenshot(*window, "main-window-russian-formats.png");
    // A message that names rates names them as the list does.
    DeviceInfo card = MakeDevice("[ALSA] Card", "card", {16}, {48000, 96000});
    // 44100 is not among the card's rates, so the message has to carry both the single rate and
    // the comma-separated list.
    const std::string message = FormatText(501, "%s%s%s", "[ALSA] Card", RateText(44100).c_str(),
                                           RatesText(card.sampleRates).c_str());
    EXPECT_EQ(message.find("kHz"), std::string::npos) << message;
    EXPECT_NE(message.find("44.1 кГц"), std::string::npos) << message;
    EXPECT_NE(message.find("48 кГц, 96 кГц"), std::string::npos) << message;

    // Back in English, with the same choice.
    depth->setCurrentIndex(1);
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), 0));
    EXPECT_EQ(depth->itemText(1).toStdString(), "24 bit");
    EXPECT_EQ(depth->currentIndex(), 1);
    EXPECT_EQ(rate->itemText(0).toStdString(), "44.1 kHz");
    EXPECT_EQ(RateText(44100), "44.1 kHz");
}

}  // namespace
}  // namespace apptest
