// Every curve a graph holds shows in its level view: the graphs of the HTML reports (each slot's
// own and the comparison of a 16-bit, a 24-bit and a float run, whose noise floors lie tens of dB
// apart) and the view each result's graph window opens with, at every rate the program offers,
// with the full frequency range on and off. Spectra and level graphs hold their curves whole;
// the multitone frequency response opens on its own -5..+4 dB, also for a band-limited card whose
// top tones arrive 100 dB and more down (as a real card's anti-alias filter puts them). The real
// graph windows draw them; a watcher reads each plot's ranges and data the moment it is shown or
// rendered to a file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/AudioFormat.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "core/Transform.h"
#include "engine/slots/MicrophoneData.h"
#include "results/HtmlReport.h"
#include "results/SpectrumWindow.h"
#include "tests/results/ReportTestSupport.h"
#include "tests/results/ResultsWindowSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The simulated cards: a flat one at every rate the program offers, and a band-limited one at
// the rates of a real card's 44.1 and 48 kHz converters.
struct Card {
    bool bandLimited;
    int rate;
};
constexpr Card kFlatCards[] = {{false, 44100}, {false, 48000}, {false, 96000}, {false, 192000}};
constexpr Card kBandLimitedCards[] = {{true, 44100}, {true, 48000}};

struct Format {
    int code;
    const char* name;
};
constexpr Format kFormats[] = {{16, "16-bit"}, {24, "24-bit"}, {kFormatFloat32, "float"}};

// The tests of the reports' graphs, and the swept sine.
constexpr std::initializer_list<int> kGraphTests = {kTestFR, kTestNoise, kTestDR, kTestTHD,
                                                    kTestIMD, kTestCT, kTestImdSwept, kTestFRS};

// Values at or below this are "no value" and drawn nowhere.
constexpr float kNoValueDb = -399.0f;

// A clean card: a faint second harmonic, a noise floor below a 24-bit step and a faint leak, so
// that each format's own floor shows (dithered in the integer formats, as a card's own noise
// would); flat, or with a typical card's band limit.
testsupport::DeviceImpairment CleanCard(const Card& card, int formatCode)
{
    testsupport::DeviceImpairment d = reporttest::Device(card.rate, 1e-5, 1e-9, 1e-7, 0.0);
    d.formatCode = formatCode;
    d.dither = formatCode != kFormatFloat32;
    if (card.bandLimited)
        d.bandLimit = testsupport::BandLimit::TypicalCard();
    return d;
}

// The title of the multitone frequency response's graphs, which open on their own level view.
constexpr const char* kResponseTitle = "Frequency response";
constexpr float kResponseBottom = -5.0f;
constexpr float kResponseTop = 4.0f;

// What a graph showed: its level and frequency view and, per curve, the lowest and highest value
// it holds at a frequency inside the frequency view (offsets added).
struct PlottedGraph {
    std::string title;
    std::string when;  // "shown" or the PNG file
    float bottom = 0, top = 0, fmin = 0, fmax = 0;
    float pixelDb = 0;  // the level one pixel row of the plot spans
    struct Curve {
        float low = INFINITY, high = -INFINITY;
        bool clear = false;  // a point lies at least a pixel row inside the level view
        bool Any() const { return low <= high; }
    };
    std::vector<Curve> curves;

    // The curves without a point at least a pixel row inside the level view, one line each.
    std::string Hidden() const
    {
        std::ostringstream out;
        for (std::size_t i = 0; i < curves.size(); ++i)
            if (curves[i].Any() && !curves[i].clear)
                out << title << " (" << when << "): curve " << i << " spans " << curves[i].low << " .. "
                    << curves[i].high << " dB and shows nowhere in the view " << bottom << " .. " << top << " dB\n";
        return out.str();
    }

    // The curves that reach outside the level view or onto its edges, where the plot's frame
    // covers them, one line each; empty when all lie at least a pixel row inside.
    std::string Outside() const
    {
        std::ostringstream out;
        for (std::size_t i = 0; i < curves.size(); ++i)
            if (curves[i].Any() && (curves[i].low < bottom + pixelDb || curves[i].high > top - pixelDb))
                out << title << " (" << when << "): curve " << i << " spans " << curves[i].low << " .. "
                    << curves[i].high << " dB, the view " << bottom << " .. " << top << " dB\n";
        return out.str();
    }
    int CurvesWithValues() const
    {
        int n = 0;
        for (const Curve& c : curves)
            n += c.Any() ? 1 : 0;
        return n;
    }
};

PlottedGraph Plotted(const CSpectrumPlot& plot, const std::string& title, const std::string& when)
{
    PlottedGraph g{title, when, plot.viewLevelBottom, plot.viewLevelTop, plot.viewFreqMin, plot.viewFreqMax, 0, {}};
    const int rows = plot.plotRect.bottom - plot.plotRect.top;
    EXPECT_GT(rows, 100) << title << ": the plot has its size";
    g.pixelDb = (g.top - g.bottom) / static_cast<float>(std::max(rows, 1));
    const auto take = [&](PlottedGraph::Curve& c, float f, float v) {
        if (f < g.fmin || f > g.fmax || !std::isfinite(v) || v <= kNoValueDb)
            return;
        c.low = std::min(c.low, v);
        c.high = std::max(c.high, v);
        c.clear = c.clear || (v >= g.bottom + g.pixelDb && v <= g.top - g.pixelDb);
    };
    if (const SpectrumData* s = plot.spectrum) {
        g.curves.resize(static_cast<std::size_t>(s->rowCount));
        for (int r = 0; r < s->rowCount; ++r)
            for (int k = 0; k < s->binCount; ++k)
                take(g.curves[static_cast<std::size_t>(r)], static_cast<float>(k) * s->binWidth,
                     s->rows[r][k] + plot.curveOffsets[r]);
    } else if (const FRData* fr = plot.frData) {
        g.curves.resize(static_cast<std::size_t>(fr->curveCount));
        for (int c = 0; c < fr->curveCount; ++c)
            for (int i = 0; i < fr->pointCount; ++i)
                take(g.curves[static_cast<std::size_t>(c)], fr->freq[i], fr->curves[c][i] + plot.curveOffsets[c]);
    }
    return g;
}

// The real graph window as the result classes get it, noting what each graph shows when it is
// shown or rendered. The PNG files are not written (the ranges are what is checked here).
class WatchedGraphWindow final : public GraphWindow {
public:
    WatchedGraphWindow(CSpectrumWindow& window, std::vector<PlottedGraph>& log)
        : window_(&window), real_(window.Interface()), log_(log)
    {
    }
    ~WatchedGraphWindow() override = default;

    void SetSpectrumData(const SpectrumData* d) override { real_->SetSpectrumData(d); }
    void SetFrData(const FRData* d) override { real_->SetFrData(d); }
    void UpdateSpectrumData(const SpectrumData* d) override { real_->UpdateSpectrumData(d); }
    void SetLevelRange(float a, float b, float c, float d) override { real_->SetLevelRange(a, b, c, d); }
    void SetFreqRange(float a, float b, float c, float d) override { real_->SetFreqRange(a, b, c, d); }
    void SetLevelFit(LevelFit fit) override { real_->SetLevelFit(fit); }
    void SetTitle(const char* text) override
    {
        title_ = text;
        real_->SetTitle(text);
    }
    void SetCurveLabel(int i, const char* text) override { real_->SetCurveLabel(i, text); }
    void SetCurveOffset(int i, float db) override { real_->SetCurveOffset(i, db); }
    void SetYUnit(int unit) override { real_->SetYUnit(unit); }
    void SetTopsMode(bool on) override { real_->SetTopsMode(on); }
    void SetOversampling(int factor) override { real_->SetOversampling(factor); }
    void SetShowLabels(bool on) override { real_->SetShowLabels(on); }
    void SetShowInfo(bool on) override { real_->SetShowInfo(on); }
    void SetInfoText(const char* text) override { real_->SetInfoText(text); }
    void SetSlotCurves(bool on) override { real_->SetSlotCurves(on); }
    void PlaceDefault() override { real_->PlaceDefault(); }
    void MoveWindow(int x, int y, int w, int h) override { real_->MoveWindow(x, y, w, h); }
    void ScreenSize(int* w, int* h) const override { real_->ScreenSize(w, h); }
    int Show(int command) override
    {
        log_.push_back(Plotted(window_->plot, title_, "shown"));
        return real_->Show(command);
    }
    void Repaint() override { real_->Repaint(); }
    GraphImageSize SavePng(const char* path, bool, bool) override
    {
        log_.push_back(Plotted(window_->plot, title_, path));
        return {window_->plot.plotRect.right + 28, window_->plot.plotRect.bottom + 18};
    }
    void DestroyWindow() override
    {
        if (window_)
            real_->DestroyWindow();
    }
    void SetOwnerPointer(GraphWindow** pointer) override { real_->SetOwnerPointer(pointer); }
    CSpectrumWindow* Window() const { return window_; }

private:
    QPointer<CSpectrumWindow> window_;
    GraphWindow* real_;
    std::string title_;
    std::vector<PlottedGraph>& log_;
};

// Three slots of one card: the card run at 16-bit, 24-bit and float.
struct CardSlots {
    ResultSlot runs[3];
};

// The real graph windows, each watched, for every graph the results show or render.
class WatchedGraphsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetLanguages();
        resultstest::LoadEnglish();
        SetGraphWindowFactory([this](CWnd* parent) -> GraphWindow* {
            auto* window = new CSpectrumWindow();
            window->CreateWindow(parent);
            watchers_.push_back(std::make_unique<WatchedGraphWindow>(*window, log_));
            return watchers_.back().get();
        });
    }
    void TearDown() override
    {
        for (const auto& w : watchers_)
            w->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        watchers_.clear();
        ResetGraphWindowFactory();
        ResetLanguages();
        g_options.Reset();
    }

    testsupport::TempDir dir;
    std::vector<PlottedGraph> log_;
    std::vector<std::unique_ptr<WatchedGraphWindow>> watchers_;
};

class GraphRangeTest : public WatchedGraphsTest, public ::testing::WithParamInterface<Card> {
protected:
    static void TearDownTestSuite() { Measured().clear(); }

    static std::map<std::pair<bool, int>, std::unique_ptr<CardSlots>>& Measured()
    {
        static std::map<std::pair<bool, int>, std::unique_ptr<CardSlots>> measured;
        return measured;
    }

    // The slots of the card, measured once per run of the suite.
    static CardSlots& SlotsOf(const Card& card)
    {
        std::unique_ptr<CardSlots>& at = Measured()[{card.bandLimited, card.rate}];
        if (!at) {
            at = std::make_unique<CardSlots>();
            for (int f = 0; f < 3; ++f) {
                const ResultArray results = reporttest::MeasureTests(card.rate, kFormats[f].code,
                                                                     CleanCard(card, kFormats[f].code), kGraphTests);
                reporttest::FillSlot(at->runs[f], results, kFormats[f].name);
            }
        }
        return *at;
    }

    // Every graph noted so far shows all its curves: the multitone response on its own level
    // view, the others whole inside theirs.
    void ExpectEveryCurveShown(std::size_t graphs)
    {
        ASSERT_EQ(log_.size(), graphs);
        for (const PlottedGraph& g : log_) {
            EXPECT_GT(g.CurvesWithValues(), 0) << g.title << " (" << g.when << ") holds no curve";
            EXPECT_EQ(g.Hidden(), "");
            if (g.title == kResponseTitle) {
                EXPECT_EQ(g.bottom, kResponseBottom) << g.when;
                EXPECT_EQ(g.top, kResponseTop) << g.when;
            } else {
                EXPECT_EQ(g.Outside(), "");
            }
        }
    }

    static std::string CaseName(bool fullRange)
    {
        const Card card = GetParam();
        return std::string(card.bandLimited ? "band-limited" : "flat") + " card at " + std::to_string(card.rate) +
               " Hz, full range " + (fullRange ? "on" : "off");
    }
};

TEST_P(GraphRangeTest, ReportGraphsShowEveryCurve)
{
    CardSlots& card = SlotsOf(GetParam());
    for (const bool fullRange : {true, false}) {
        SCOPED_TRACE(CaseName(fullRange));
        g_options.FullFreqs = fullRange;
        ReportOptions options;
        ResultGraphExporter graphs;
        CTransform progress;

        log_.clear();
        const std::vector<const ResultSlot*> compared = {&card.runs[0], &card.runs[1], &card.runs[2]};
        WriteComparisonReportHtml(compared, {0, 1, 2}, options, GraphFolderOf(dir.file("compared.htm")), graphs,
                                  progress);
        {
            SCOPED_TRACE("comparison");
            ExpectEveryCurveShown(kComparisonRows.size());
            for (const PlottedGraph& g : log_)
                EXPECT_EQ(g.CurvesWithValues(), 3) << g.title;
        }

        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(kFormats[f].name) + " slot report");
            log_.clear();
            options.deviceName = kFormats[f].name;
            WriteSlotReport(card.runs[f], options, GraphFolderOf(dir.file(std::string(kFormats[f].name) + ".htm")),
                            graphs, progress);
            ExpectEveryCurveShown(7);  // the sections with a graph: FR, noise, DR, THD, IMD, CT, swept IMD
        }
    }
}

TEST_P(GraphRangeTest, GraphWindowsOpenOnEveryCurve)
{
    CardSlots& card = SlotsOf(GetParam());
    for (const bool fullRange : {true, false}) {
        g_options.FullFreqs = fullRange;
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(kFormats[f].name) + ", " + CaseName(fullRange));
            log_.clear();
            for (const int test : kGraphTests) {
                TestData* result = card.runs[f].Result(test - 1);
                ASSERT_NE(result, nullptr) << "test " << test;
                result->Show(nullptr, false, true);
            }
            ExpectEveryCurveShown(kGraphTests.size());

            // The swept-sine graph without its THD curve: the response alone, inside its view.
            log_.clear();
            g_options.FRS_PlotTHD = false;
            card.runs[f].Result(kTestFRS - 1)->Show(nullptr, false, true);
            g_options.FRS_PlotTHD = true;
            ExpectEveryCurveShown(1);
            EXPECT_EQ(log_[0].CurvesWithValues(), 1);
        }
    }
}

// A device that passes only part of the band, or a microphone's response: the response graphs
// (each result's window and the slot report's graph) open with every curve's highest point in
// view, the passband the user reads; a roll-off may still leave the view across its bottom.
class NarrowResponseGraphTest : public WatchedGraphsTest {
protected:
    // A headset: an 8th-order Butterworth low-pass at 7 kHz on both channels.
    static testsupport::DeviceImpairment Headset(int rate)
    {
        testsupport::DeviceImpairment d = reporttest::Device(rate, 1e-5, 1e-9, 1e-7, 0.0);
        for (testsupport::ChannelImpairment* c : {&d.left, &d.right})
            for (const testsupport::Biquad& section : testsupport::ButterworthLowPass(8, 7000.0, rate))
                c->filters.push_back(section);
        return d;
    }

    // The response of a microphone whose file rises from 0 dB at 20 Hz to +6 dB at 5 kHz and
    // falls back to 0 dB at 20 kHz, on the axis of a clean card's multitone response.
    ResultArray Microphone(int rate)
    {
        const ResultArray card = reporttest::MeasureTests(rate, reporttest::Device(rate, 1e-5, 1e-9, 1e-7, 0.0),
                                                          {kTestFR});
        const std::string path = dir.file("mic.mdf");
        std::ofstream(path) << "MDF1.0\nVendor\n\nDate\nModel=M1\nSerial=7\nx\ny\nPoints=3\n"
                               "Index Freq Level Phase\n1 20 0 0\n2 5000 6 0\n3 20000 0 0\n";
        ResultArray mic;
        EXPECT_TRUE(LoadMicrophoneData(path.c_str(), mic, *static_cast<const TestDataFR*>(card[0].get())));
        return mic;
    }

    // Every graph noted holds every curve's highest point at least a pixel row inside its view,
    // and shows every curve; the multitone response keeps its bottom. True when a curve reaches
    // above the multitone response's own top (the case tests what it means to).
    bool ExpectHighestPointsShown()
    {
        bool aboveTop = false;
        for (const PlottedGraph& g : log_) {
            EXPECT_GT(g.CurvesWithValues(), 0) << g.title << " (" << g.when << ") holds no curve";
            EXPECT_EQ(g.Hidden(), "");
            for (std::size_t i = 0; i < g.curves.size(); ++i) {
                if (!g.curves[i].Any())
                    continue;
                aboveTop = aboveTop || g.curves[i].high > kResponseTop;
                EXPECT_LE(g.curves[i].high, g.top - g.pixelDb)
                    << g.title << " (" << g.when << "): curve " << i << " peaks at " << g.curves[i].high
                    << " dB, the view " << g.bottom << " .. " << g.top << " dB";
            }
            if (g.title == kResponseTitle) {
                EXPECT_EQ(g.bottom, kResponseBottom) << g.when;
            }
        }
        return aboveTop;
    }
};

TEST_F(NarrowResponseGraphTest, ResponseGraphsOpenWithEveryCurvesHighestPoint)
{
    struct Case {
        const char* what;
        int rate;
        bool microphone;  // the microphone file's response, else the headset's measured
    };
    const Case cases[] = {
        {"headset at 44.1 kHz", 44100, false},
        {"headset at 48 kHz", 48000, false},
        {"microphone file with +6 dB at 5 kHz", 48000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ResultArray results = c.microphone ? Microphone(c.rate)
                                                 : reporttest::MeasureTests(c.rate, Headset(c.rate), {kTestFR, kTestFRS});
        ASSERT_NE(results[0], nullptr);
        ResultSlot slot;
        reporttest::FillSlot(slot, results, c.what);

        log_.clear();
        const std::size_t first = watchers_.size();
        for (const int test : {kTestFR, kTestFRS})
            if (TestData* result = slot.Result(test - 1))
                result->Show(nullptr, false, true);
        ASSERT_GT(watchers_.size(), first);
        if (CSpectrumWindow* shown = watchers_[first]->Window())
            resultstest::SaveScreenshot(*shown, ("narrow-response-" + std::to_string(&c - cases) + ".png").c_str());
        ReportOptions options;
        ResultGraphExporter graphs;
        CTransform progress;
        WriteSlotReport(slot, options, GraphFolderOf(dir.file("slot.htm")), graphs, progress);
        ASSERT_EQ(log_.size(), c.microphone ? 2u : 3u) << "the windows, then the report's graph";
        EXPECT_TRUE(ExpectHighestPointsShown()) << "a curve reaches above " << kResponseTop << " dB";
    }
}

std::string RateName(const ::testing::TestParamInfo<Card>& p) { return std::to_string(p.param.rate); }

INSTANTIATE_TEST_SUITE_P(Rates, GraphRangeTest, ::testing::ValuesIn(kFlatCards), RateName);
INSTANTIATE_TEST_SUITE_P(BandLimitedCard, GraphRangeTest, ::testing::ValuesIn(kBandLimitedCards), RateName);

}  // namespace
