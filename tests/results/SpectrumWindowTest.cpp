/*
 * Drives the graph window through its controls and mouse events and checks the state of its plot,
 * its texts, its screen pixels and its saved files. The fixture opens a window with a spectrum or
 * a response in the order of the program's graph creators: data first, then ranges, title,
 * placement and display. Windows are deleted through Qt's deferred deletion, so tests that need
 * the object gone post-process those events themselves. Hooks for file chooser, progress, settings
 * and messages replace the dialogs. The last tests fix how the opening level range adapts to the
 * data.
 */
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/FileChooser.h"
#include "core/Transform.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"
#include "engine/results/TestData.h"
#include "engine/views/SpectrumResultGraph.h"
#include "platform/profile/Profile.h"
#include "results/PlotMath.h"
#include "results/SpectrumPlotView.h"
#include "results/SpectrumWindow.h"
#include "tests/results/PlotTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace graphwin;
using plotmath::Near;
using plottest::MakeFr;
using plottest::MakeSpectrum;

class SpectrumWindowTest : public plottest::PlotTest {
protected:
    void SetUp() override
    {
        PlotTest::SetUp();
        // The profile, these hooks and the PNG folder are shared by the whole process, so each
        // test starts by clearing what another may have left.
        ResetProfile();
        SetFileChooserBackend(nullptr);
        SetProgressWindowFactory(nullptr);
        SetGraphSettingsDialog(nullptr);
        CSpectrumWindow::LastPngFolder().clear();
    }
    void TearDown() override
    {
        if (window_)
            window_->DestroyWindow();
        // DestroyWindow only schedules the deletion of the object. Sending the pending events here
        // lets it go while the fixture's data and the base class state still stand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetFileChooserBackend(nullptr);
        SetGraphSettingsDialog(nullptr);
        CSpectrumWindow::LastPngFolder().clear();
        PlotTest::TearDown();
    }

    // A shown graph window of a two-row THD-like spectrum, as the result classes open it.
    CSpectrumWindow* OpenSpectrumWindow()
    {
        // Bins are 2.93 Hz apart, so a distance below 4 Hz marks three bins as the 1 kHz tone. The
        // harmonics go from -110 dB at 2 kHz to -135 dB at 7 kHz, and the second row lies lower so
        // that the channels can be told apart.
        spectrum_ = MakeSpectrum(2, 16384, 48000, [](int r, int b) {
            const float f = b * 48000.0f / 16384;
            if (std::fabs(f - 1000) < 4)
                return -3.0f;
            for (int h = 2; h < 8; ++h)
                if (std::fabs(f - 1000.0f * h) < 4)
                    return -100.0f - 5.0f * h - 3.0f * r;
            return -130.0f + 8.0f * std::sin(b * 0.9f + r) - static_cast<float>(b % 5) - 6.0f * r;
        });
        window_ = new CSpectrumWindow();
        window_->CreateWindow(nullptr);
        GraphWindow* g = window_->Interface();
        // The data comes before the level range, because the range is fitted to the curves that
        // are loaded at that moment.
        g->SetSpectrumData(spectrum_.get());
        // The first pair is the view, the second the limits for scrolling and zooming;
        // SetFreqRange takes its values in the same order.
        g->SetLevelRange(-150, 0, -200, 20);
        g->SetFreqRange(19, 24000, spectrum_->binWidth, 24000);
        g->SetTitle("THD test");
        g->PlaceDefault();
        EXPECT_EQ(g->Show(GraphWindow::kShow), 1);
        // Lets Qt deliver the pending layout and paint events, so that tests find the controls at
        // their final places.
        QCoreApplication::processEvents();
        return window_;
    }

    CSpectrumWindow* OpenResponseWindow()
    {
        fr_ = MakeFr(2, 400, 10, 24000, 48000, [](int c, float f) {
            // A gentle wave of 1.5 dB with a roll-off that starts at 16 kHz and reaches -4 dB at
            // 24 kHz. The second curve lies 0.3 dB lower.
            return -0.3f * c + 1.5f * std::sin(std::log(f) * 1.3f) - (f > 16000 ? (f - 16000) / 2000 : 0.0f);
        });
        window_ = new CSpectrumWindow();
        window_->CreateWindow(nullptr);
        GraphWindow* g = window_->Interface();
        g->SetFrData(fr_.get());
        g->SetLevelRange(-5, 4, -100, 100);
        g->SetFreqRange(19, 24000, fr_->freq[0], fr_->freq[fr_->pointCount - 1]);
        g->SetTitle("Frequency response");
        g->SetCurveLabel(0, "Device A");
        g->SetCurveLabel(1, "Device B");
        g->PlaceDefault();
        g->Show(GraphWindow::kShow);
        QCoreApplication::processEvents();
        return window_;
    }

    // Sends the event directly, so its effects are there when this returns. Move events carry no
    // button at all; a drag therefore works only because the plot remembers the press.
    static void Mouse(QWidget* w, QEvent::Type type, int x, int y)
    {
        const QPointF p(x, y);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, p, w->mapToGlobal(p), button, type == QEvent::MouseMove ? Qt::MouseButtons() : held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    static void Screenshot(QWidget* w, const std::string& name)
    {
        // The pictures are for people to look at. Nothing compares them, and each run writes over
        // the former ones.
        const auto folder = testsupport::BinDir() / ".." / "screenshots";
        std::filesystem::create_directories(folder);
        w->grab().save(QString::fromStdString((folder / name).string()));
    }

    // Becomes null by itself once Qt has deleted the window, so TearDown can tell whether a test
    // has already closed it.
    QPointer<CSpectrumWindow> window_;
    std::unique_ptr<SpectrumData> spectrum_;
    std::unique_ptr<FRData> fr_;
};

TEST_F(SpectrumWindowTest, OpensAtTheDefaultSizeWithThePlotInsideTheControls)
{
    CSpectrumWindow* w = OpenSpectrumWindow();
    EXPECT_EQ(w->GetWindowText(), "THD test");
    EXPECT_EQ(w->width(), 544);
    EXPECT_EQ(w->height(), 406);
    // The controls take 24 pixels of the width and 53 of the height: 544 - 24 = 520 and 406 - 53 =
    // 353. The scroll bars then start where the plot ends, at 3 + 520 = 523 and 3 + 353 = 356.
    EXPECT_EQ(w->PlotView()->geometry(), QRect(3, 3, 520, 353));
    EXPECT_EQ(w->plot.ClientWidth(), 520);
    EXPECT_EQ(w->GetDlgItem(kFreqScroll)->geometry(), QRect(3, 356, 483, 18));
    EXPECT_EQ(w->GetDlgItem(kLevelScroll)->geometry(), QRect(523, 3, 18, 335));
    EXPECT_EQ(w->GetDlgItem(kSavePng)->pos(), QPoint(372, 378));
    EXPECT_EQ(w->GetDlgItem(kSavePng)->toolTip(), QStringLiteral("Save graph to PNG file"));
    EXPECT_FLOAT_EQ(w->plot.viewLevelBottom, -150);
    EXPECT_FLOAT_EQ(w->plot.viewFreqMax, 24000);
    Screenshot(w, "graph_spectrum.png");
    w->plot.RedrawAntialiased();
    Screenshot(w, "graph_spectrum_antialiased.png");
}

TEST_F(SpectrumWindowTest, DragZoomsAndTheScrollBarFollows)
{
    CSpectrumWindow* w = OpenSpectrumWindow();
    QWidget* view = w->PlotView();
    // Read before the drag, since the zoom moves other frequencies under these columns.
    const float lo = w->plot.XToFreq(100), hi = w->plot.XToFreq(300);
    Mouse(view, QEvent::MouseButtonPress, 100, 120);
    Mouse(view, QEvent::MouseMove, 200, 125);
    Screenshot(w, "graph_dragging.png");
    Mouse(view, QEvent::MouseMove, 300, 130);
    Mouse(view, QEvent::MouseButtonRelease, 300, 130);
    EXPECT_FLOAT_EQ(w->plot.viewFreqMin, lo);
    EXPECT_FLOAT_EQ(w->plot.viewFreqMax, hi);
    auto* bar = w->Item<QScrollBar>(kFreqScroll);
    // The bar works in plot pixels. After the zoom the lower end sits at the left edge of the
    // plot, so the value is 2 and the page is the plot width of 490.
    EXPECT_EQ(bar->value(), Near(w->plot.FreqToX(lo)));
    EXPECT_EQ(bar->pageStep(), Near(w->plot.FreqToX(hi) - w->plot.FreqToX(lo)));
    Screenshot(w, "graph_zoomed.png");
}

TEST_F(SpectrumWindowTest, CursorLineShowsFrequencyAndBothLevels)
{
    CSpectrumWindow* w = OpenSpectrumWindow();
    // Column 20 is at about 25 Hz and column 300 near 1.5 kHz, which covers both formats: one
    // decimal below 100 Hz, whole hertz from there.
    for (const int x : {20, 300}) {
        Mouse(w->PlotView(), QEvent::MouseMove, x, 150);
        const float f = w->plot.XToFreq(static_cast<float>(x));
        char expected[160];
        if (f < 100)
            std::snprintf(expected, sizeof expected, "Cursor:  %1.1f Hz,  left = %1.2f dB,  right = %1.2f dB", f,
                          spectrum_->ValueAt(f, 0), spectrum_->ValueAt(f, 1));
        else
            std::snprintf(expected, sizeof expected, "Cursor:  %d Hz,  left = %1.2f dB,  right = %1.2f dB",
                          static_cast<int>(f + 0.5f), spectrum_->ValueAt(f, 0), spectrum_->ValueAt(f, 1));
        EXPECT_EQ(w->GetDlgItemText(kCursorText), expected) << x;
    }
    EXPECT_NE(w->GetDlgItemText(kCursorText).find(" Hz,"), std::string::npos);
}

TEST_F(SpectrumWindowTest, ScrollBarsMoveTheViewAndStopAtTheLimits)
{
    CSpectrumWindow* w = OpenSpectrumWindow();
    auto* bar = w->Item<QScrollBar>(kFreqScroll);
    w->plot.SetFreqView(100, 1000);
    // The view was set on the plot directly, so the bar must be told before it is used.
    w->UpdateHScroll();
    const double pos = w->plot.FreqToX(100), span = w->plot.FreqToX(1000) - pos;
    // A page step moves by half the visible width. On the log scale half of a decade is a factor
    // of 3.16, so 100 Hz goes to about 316 Hz.
    const float newMin = w->plot.XToFreq(static_cast<float>(pos + 0.5 * span));
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_NEAR(w->plot.viewFreqMin, newMin, newMin * 1e-4);
    EXPECT_NEAR(w->plot.viewFreqMax / w->plot.viewFreqMin, 10.0, 1e-3);  // Log keeps the ratio

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_FLOAT_EQ(w->plot.viewFreqMax, 24000);
    // At the end of the range a further step must change nothing; in particular it must not
    // squeeze the view against the limit.
    const float atLimit = w->plot.viewFreqMin;
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_NEAR(w->plot.viewFreqMin, atLimit, atLimit * 1e-4);
    EXPECT_FLOAT_EQ(w->plot.viewFreqMax, 24000);

    auto* levels = w->Item<QScrollBar>(kLevelScroll);
    // The view is 150 dB high, so half of it would lift the top to 75. It stops at 20, and the
    // bottom follows to -130 to keep the height.
    levels->triggerAction(QAbstractSlider::SliderPageStepSub);  // up by half the span
    EXPECT_FLOAT_EQ(w->plot.viewLevelTop, 20);                  // stops at the limit
    EXPECT_FLOAT_EQ(w->plot.viewLevelBottom, -130);
    EXPECT_EQ(levels->value(), levels->minimum());  // the thumb at the top
    // Scroll bars grow downward while levels grow upward, so the value is the top level negated:
    // 20 dB gives -2000.
    EXPECT_EQ(levels->minimum(), -2000);                 // hundredths of a dB, counted downward
    EXPECT_EQ(levels->pageStep(), 15000);
    levels->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A single step is a tenth of the height, 15 dB here, and moves the view down.
    EXPECT_FLOAT_EQ(w->plot.viewLevelTop, 5);
    EXPECT_FLOAT_EQ(w->plot.viewLevelBottom, -145);
}

TEST_F(SpectrumWindowTest, ZoomButtonsStopAtTheLimitsAndTheMinimalSpans)
{
    CSpectrumWindow* w = OpenSpectrumWindow();
    // The number of repeats is simply more than needed, so the view ends at its limit and the
    // surplus clicks show that it stays there.
    for (int i = 0; i < 40; ++i)
        w->SendCommand(kFreqZoomOut, ui::Notify::Clicked);
    EXPECT_FLOAT_EQ(w->plot.viewFreqMin, spectrum_->binWidth);
    EXPECT_FLOAT_EQ(w->plot.viewFreqMax, 24000);
    for (int i = 0; i < 60; ++i)
        w->SendCommand(kFreqZoomIn, ui::Notify::DoubleClicked);
    EXPECT_NEAR(w->plot.viewFreqMax - w->plot.viewFreqMin, 10, 1e-2);
    for (int i = 0; i < 40; ++i)
        w->SendCommand(kLevelZoomIn, ui::Notify::Clicked);
    // The smallest height is 2 dB, as the smallest width above is 10 Hz.
    EXPECT_NEAR(w->plot.viewLevelTop - w->plot.viewLevelBottom, 2, 1e-4);
    for (int i = 0; i < 40; ++i)
        w->SendCommand(kLevelZoomOut, ui::Notify::Clicked);
    EXPECT_FLOAT_EQ(w->plot.viewLevelBottom, -200);
    EXPECT_FLOAT_EQ(w->plot.viewLevelTop, 20);
}

TEST_F(SpectrumWindowTest, ScaleSelectorSwitchesTheScale)
{
    CSpectrumWindow* w = OpenResponseWindow();
    auto* combo = w->Item<QComboBox>(kScaleCombo);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 1);
    // The entries are linear, logarithmic and mel in this order. The window acts on the
    // notification, which the test sends itself after changing the index.
    combo->setCurrentIndex(0);
    w->SendCommand(kScaleCombo, ui::Notify::SelChange);
    EXPECT_EQ(w->plot.scaleMode, kScaleLinear);
    EXPECT_EQ(w->scaleIndex, 0);
    Screenshot(w, "graph_response_linear.png");
    combo->setCurrentIndex(2);
    w->SendCommand(kScaleCombo, ui::Notify::SelChange);
    EXPECT_EQ(w->plot.scaleMode, kScaleMel);
    Screenshot(w, "graph_response_mel.png");
    combo->setCurrentIndex(1);
    w->SendCommand(kScaleCombo, ui::Notify::SelChange);
    w->SendCommand(kAntialias, ui::Notify::Clicked);
    Screenshot(w, "graph_response_antialiased.png");
    w->SendCommand(kSwapChannels, ui::Notify::Clicked);
    EXPECT_EQ(w->plot.drawOrderShift, 1);
}

// What the screen shows of a window: the window system's copy of its last paints, not a new
// rendering (a grab of the widget would paint it all again).
QImage OnScreen(QWidget* w)
{
    return w->screen()->grabWindow(w->winId()).toImage();
}

// Counts exact matches only; pixels blended with the background by smoothing are not included.
int PixelsOfColour(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

TEST_F(SpectrumWindowTest, SwappingChannelsKeepsTheCurveLabelsAndInfoOnScreen)
{
    CSpectrumWindow* w = OpenResponseWindow();
    // Label 4 has no curve of its colour, so its pixels are the label's alone.
    w->Interface()->SetCurveLabel(4, "Legend of curve 5");
    w->Interface()->SetInfoText("Info text");
    // Brings the new label and info text onto the screen before the first count.
    w->Repaint();
    const QColor yellow(255, 255, 0);
    const int legend = PixelsOfColour(OnScreen(w), yellow);
    // If the label were not visible at all, the comparison after the swap would hold for zero
    // pixels and prove nothing.
    ASSERT_GT(legend, 20);
    w->SendCommand(kSwapChannels, ui::Notify::Clicked);
    EXPECT_EQ(w->plot.drawOrderShift, 1);
    const QImage after = OnScreen(w);
    // The swap may repaint only part of the plot, but the label must neither vanish nor be drawn
    // differently.
    EXPECT_EQ(PixelsOfColour(after, yellow), legend);
    // The screen shows what a whole new paint shows: info text included.
    const QImage shown = after.copy(w->PlotView()->geometry()).convertToFormat(QImage::Format_RGB32);
    const QImage painted = w->PlotView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == painted);
    Screenshot(w, "graph_swapped.png");
}

TEST_F(SpectrumWindowTest, SaveButtonWritesThePlotAndRemembersTheFolder)
{
    testsupport::TempDir dir;
    std::vector<FileChooserRequest> requests;
    // Answers at once in place of the dialog and keeps each request, so the test can see what the
    // window asked for.
    SetFileChooserBackend([&](const FileChooserRequest& r) {
        requests.push_back(r);
        return FileChooserAnswer{1, {dir.file("graph.png")}, 1};
    });
    CSpectrumWindow* w = OpenSpectrumWindow();
    w->SendCommand(kSavePng, ui::Notify::Clicked);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].openDialog);
    EXPECT_EQ(requests[0].defaultExtension, "png");
    EXPECT_EQ(requests[0].fileName, "Spectrum");
    EXPECT_EQ(requests[0].filter, "PNG files (*.png)|*.png||");
    // The window must accept input again once the chooser has returned.
    EXPECT_TRUE(w->IsWindowEnabled());
    const QImage saved(QString::fromStdString(dir.file("graph.png")));
    // The file has the size of the plot view, not that of the window with its controls.
    EXPECT_EQ(saved.size(), QSize(520, 353));
    EXPECT_EQ(CSpectrumWindow::LastPngFolder(), dir.path().string());

    w->SendCommand(kSavePng, ui::Notify::Clicked);
    ASSERT_EQ(requests.size(), 2u);
    // The folder of the first save is where the second request starts.
    EXPECT_EQ(requests[1].initialFolder, dir.path().string());
}

// Records what the progress window of an export is told.
struct RecordingProgress : ProgressWindow {
    explicit RecordingProgress(std::vector<std::string>& log) : log_(log) {}
    ~RecordingProgress() override { log_.push_back("closed"); }
    void SetText(const char* text) override { log_.push_back(text); }
    void SetPos(int percent) override { log_.push_back(std::to_string(percent) + " %"); }
    void AnimateTo(int, float) override {}
    void StopAnimation() override {}
    void EnableDialog(bool) override {}
    void MoveUp(int) override {}
    std::vector<std::string>& log_;
};

TEST_F(SpectrumWindowTest, ExportReportsItsStepsInAProgressWindowOwnedByThePlot)
{
    LanguageTexts[265] = "Saving graph";
    LanguageTexts[266] = "Reading pixels";
    LanguageTexts[267] = "Writing PNG";
    std::vector<std::string> log;
    CWnd* owner = nullptr;
    // Keeps the owner that the plot passes, to show below that the progress window belongs to the
    // plot view and not to the frame around it.
    SetProgressWindowFactory([&](CWnd* o) -> std::unique_ptr<ProgressWindow> {
        owner = o;
        log.push_back("opened");
        return std::make_unique<RecordingProgress>(log);
    });
    testsupport::TempDir dir;
    CSpectrumWindow* w = OpenResponseWindow();
    w->plot.SavePng(dir.file("p.png").c_str(), true, true);
    // The factory refers to local variables, so it is taken out before the test ends.
    SetProgressWindowFactory(nullptr);
    EXPECT_EQ(owner, w->PlotView());
    // "closed" must already be in the log when SavePng returns: the plot owns the progress window
    // and lets it go itself.
    const std::vector<std::string> expected = {"opened", "Saving graph", "Reading pixels", "Writing PNG",
                                               "40 %", "100 %", "closed"};
    EXPECT_EQ(log, expected);
}

// A save that fails closes its progress window before it tells the user, so that no progress
// with a live Cancel stands over the message.
TEST_F(SpectrumWindowTest, FailedExportClosesItsProgressBeforeTheMessage)
{
    LanguageTexts[328] = "PNG not written";
    std::vector<std::string> log;
    SetProgressWindowFactory([&](CWnd*) -> std::unique_ptr<ProgressWindow> {
        log.push_back("opened");
        return std::make_unique<RecordingProgress>(log);
    });
    GlobalOptions::SetMessageSink([&](const char* text, const char*, unsigned) {
        log.push_back(std::string("message: ") + text);
        return IDOK;
    });
    testsupport::TempDir dir;
    CSpectrumWindow* w = OpenResponseWindow();
    // The folder does not exist, so writing fails after the progress window has opened.
    const GraphImageSize size = w->plot.SavePng(dir.file("no such folder/p.png").c_str(), true, true);
    SetProgressWindowFactory(nullptr);
    GlobalOptions::SetMessageSink(nullptr);
    EXPECT_EQ(size.width, 0);
    // Protects the access to the last two entries below.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "closed");
    EXPECT_EQ(log.back(), "message: PNG not written");
}

TEST_F(SpectrumWindowTest, HiddenWindowRendersItsPngAtTheDefaultSize)
{
    InstallGraphWindows();
    testsupport::TempDir dir;
    auto fr = MakeFr(1, 50, 20, 20000, 44100, [](int, float f) { return std::log10(f) - 3; });
    g_options.SpecWinW = 600;
    g_options.SpecWinH = 450;
    // This window is never shown. Its size comes from the stored options alone, less the 24 and 53
    // pixels that the controls would take.
    GraphWindow* g = CreateGraphWindow(nullptr);
    ASSERT_NE(g, nullptr);
    g->SetFrData(fr.get());
    g->SetLevelRange(-5, 4, -100, 100);
    g->SetFreqRange(19, 20000, 20, 20000);
    g->PlaceDefault();
    const GraphImageSize size = g->SavePng(dir.file("hidden.png").c_str(), true, true);
    EXPECT_EQ(size.width, 600 - 24);
    EXPECT_EQ(size.height, 450 - 53);
    EXPECT_EQ(QImage(QString::fromStdString(dir.file("hidden.png"))).size(), QSize(576, 397));
    GraphWindow* self = g;
    // Registers a pointer that the window sets to null when it is destroyed, so that its holder
    // never keeps a stale one.
    g->SetOwnerPointer(&self);
    g->DestroyWindow();
    EXPECT_EQ(self, nullptr);
}

TEST_F(SpectrumWindowTest, SmallerSpectrumWindowsOpenAtThreeQuartersOfTheStoredSizeWithEveryControl)
{
    auto fr = MakeFr(1, 50, 20, 20000, 44100, [](int, float f) { return std::log10(f) - 3; });
    // Returns a guarded pointer because the window is deleted by Qt and not by the test.
    auto open = [&](bool shown) {
        auto* w = new CSpectrumWindow();
        w->CreateWindow(nullptr);
        GraphWindow* g = w->Interface();
        g->SetFrData(fr.get());
        g->SetLevelRange(-5, 4, -100, 100);
        g->SetFreqRange(19, 20000, 20, 20000);
        g->PlaceDefault();
        if (shown)
            g->Show(GraphWindow::kShow);
        return QPointer<CSpectrumWindow>(w);
    };
    const struct {
        int storedW, storedH;
        bool small;
        int w, h;  // 0: as wide as the row of controls needs
    } cases[] = {
        {544, 406, false, 544, 406},
        {544, 406, true, 0, 304},  // 408 would hide the scale selector
        {800, 600, true, 600, 450},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storedW << "x" << c.storedH << " small " << c.small);
        g_options.SpecWinW = c.storedW;
        g_options.SpecWinH = c.storedH;
        g_options.SmallSpec = c.small;
        QPointer<CSpectrumWindow> w = open(true);
        const QRect combo = w->GetDlgItem(kScaleCombo)->geometry();
        // QRect::right() is the last column inside the rectangle, so the width is one more, plus a
        // margin of 3 pixels.
        EXPECT_EQ(w->width(), c.w != 0 ? c.w : combo.right() + 1 + 3);
        EXPECT_EQ(w->height(), c.h);
        EXPECT_LT(combo.right(), w->width() - 1) << "the scale selector shows whole";
        EXPECT_EQ(w->PlotView()->height(), c.h - 53);
        if (c.small && c.storedW == 544)
            Screenshot(w, "graph_smaller_window.png");
        w->DestroyWindow();

        // A graph written to a file keeps the stored size.
        testsupport::TempDir dir;
        QPointer<CSpectrumWindow> hidden = open(false);
        const GraphImageSize size = hidden->Interface()->SavePng(dir.file("g.png").c_str(), true, true);
        // Only windows on screen shrink. With 800 x 600 stored and the small option on, the file
        // is still 776 x 547.
        EXPECT_EQ(size.width, c.storedW - 24);
        EXPECT_EQ(size.height, c.storedH - 53);
        hidden->DestroyWindow();
        // Deletes both windows of this round before the next one changes the stored size.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SpectrumWindowTest, ClosingClearsTheRegisteredPointerBeforeTheObjectGoes)
{
    CSpectrumWindow* w = OpenSpectrumWindow();
    GraphWindow* mine = w->Interface();
    w->Interface()->SetOwnerPointer(&mine);
    QPointer<CSpectrumWindow> alive(w);
    w->SendCommand(ui::IDCANCEL, ui::Notify::Clicked);  // Esc and the close box
    EXPECT_EQ(mine, nullptr);
    // The window counts as destroyed at once, while the object lives on until the deferred
    // deletion runs; that is why w may still be used here.
    EXPECT_TRUE(w->IsWindowDestroyed());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// The plot view shows the window's plot and the copy of the data the plot points to: it goes
// while both still stand. Deleted later with the window's other child widgets, it would reach the
// plot after the plot and its data had gone; the probe below reads the data as the view's paint
// would, so the address sanitizer of the test build reports such an order.
TEST_F(SpectrumWindowTest, PlotViewGoesWhileThePlotAndItsDataStand)
{
    CSpectrumWindow* w = OpenSpectrumWindow();
    // Points into the window object, so it must not be used once the window has been deleted
    // below.
    const CSpectrumPlot* plot = &w->plot;
    ASSERT_NE(plot->spectrum, nullptr);
    ASSERT_NE(plot->spectrum, spectrum_.get());  // the window's own copy
    const float shown = plot->spectrum->ValueAt(1000.0f, 0);
    int viewsGone = 0;
    float seenAtViewEnd = 0.0f;
    // The signal comes from the view's destructor and the handler runs directly, so it sees the
    // plot exactly as it is at that moment.
    QObject::connect(w->PlotView(), &QObject::destroyed, [&] {
        ++viewsGone;
        seenAtViewEnd = plot->spectrum->ValueAt(1000.0f, 0);
    });
    w->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window_.isNull());
    EXPECT_EQ(viewsGone, 1);
    // The same value as before means that the window's copy of the data was still intact when the
    // view ended.
    EXPECT_EQ(seenAtViewEnd, shown);
}

TEST_F(SpectrumWindowTest, ResponseWithAZeroFirstFrequencyStartsAtAThirdOfTheSecond)
{
    auto fr = MakeFr(1, 10, 100, 10000, 44100, [](int, float) { return 0.0f; });
    // Zero has no place on a logarithmic axis, so the window has to replace it in its own copy.
    fr->freq[0] = 0.0f;
    window_ = new CSpectrumWindow();
    window_->CreateWindow(nullptr);
    window_->SetFrData(fr.get());
    EXPECT_FLOAT_EQ(window_->plot.frData->freq[0], 0.3f * fr->freq[1]);
    // The lower limit is half the first frequency, as for other responses: half of 0.3 gives 0.15
    // of the second point.
    EXPECT_FLOAT_EQ(window_->plot.freqLimitMin, 0.15f * fr->freq[1]);
    EXPECT_EQ(fr->freq[0], 0.0f);  // the caller's data is untouched
    fr.reset();                     // and may go while the window shows its copy
    // Drawing after the caller's data is gone reads the copy; a plot that still pointed to the
    // original would touch freed memory.
    window_->plot.RenderPlot(*std::make_unique<gdi::MemoryDc>(520, 353), 32, false, false);
}

TEST_F(SpectrumWindowTest, ResizingKeepsTheMinimumAndPlacesEveryControlAgain)
{
    CSpectrumWindow* w = OpenSpectrumWindow();
    // Far below the minimum in both directions, so both sizes have to be held.
    w->resize(300, 100);
    EXPECT_GE(w->width(), kMinWidth);
    EXPECT_GE(w->height(), kMinHeight);
    w->resize(700, 500);
    QCoreApplication::processEvents();
    // The same reductions as at the default size: 700 - 24 = 676 and 500 - 53 = 447. The corner
    // button then follows at 3 + 676 = 679 and 3 + 447 = 450.
    EXPECT_EQ(w->PlotView()->geometry(), QRect(3, 3, 676, 447));
    EXPECT_EQ(w->GetDlgItem(kLevelZoomOut)->geometry(), QRect(679, 450, 18, 18));
    EXPECT_EQ(w->GetDlgItem(kCursorText)->pos(), QPoint(3, 473));
    EXPECT_EQ(w->plot.plotRect.right, 676 - 28);
}

TEST_F(SpectrumWindowTest, SettingsDialogValuesApplyWhateverWayItCloses)
{
    CSpectrumWindow* w = OpenSpectrumWindow();
    GraphSettings seen;
    // Stands in for the dialog: it notes the values it is given, then changes them in place as a
    // user would.
    SetGraphSettingsDialog([&](GraphSettings& v) {
        seen = v;
        v.graphNumber = 3;
        v.offset = -20;
        v.showLabels = 0;
        v.topsMode = 0;
    });
    w->SendCommand(kSettings, ui::Notify::Clicked);
    EXPECT_EQ(seen.graphNumber, 1);
    EXPECT_EQ(seen.showLabels, 1);
    // Graph numbers count from 1 and offsets from 0, so graph 3 is entry 2. The offset of the
    // first curve must stay as it was.
    EXPECT_FLOAT_EQ(w->plot.curveOffsets[2], -20);
    EXPECT_FLOAT_EQ(w->plot.curveOffsets[0], 0);
    EXPECT_EQ(w->plot.showLabels, 0);
    EXPECT_EQ(w->plot.topsMode, 0);

    SetGraphSettingsDialog([](GraphSettings&) {});  // closed with Esc: the values it was given
    w->SendCommand(kSettings, ui::Notify::Clicked);
    EXPECT_FLOAT_EQ(w->plot.curveOffsets[2], -20);
    EXPECT_EQ(w->plot.showLabels, 0);
}

TEST_F(SpectrumWindowTest, LiveUpdatesRepaintTheSameShape)
{
    CSpectrumWindow* w = OpenSpectrumWindow();
    // Has the same number of rows and points as the spectrum shown, which is what a live update
    // expects.
    auto louder = MakeSpectrum(2, 16384, 48000, [](int, int) { return -40.0f; });
    w->UpdateSpectrumData(louder.get());
    EXPECT_FLOAT_EQ(w->plot.spectrum->rows[1][100], -40);
    // The window copies the values, so the caller may reuse or free its buffer.
    EXPECT_NE(w->plot.spectrum, louder.get());
    // The flag that leaves out labels and info must be off again afterwards, or the next full
    // paint would lack them.
    EXPECT_EQ(w->plot.partialRepaint, 0);
    Screenshot(w, "graph_live_update.png");
}

// ---- what a new user meets ----

TEST_F(SpectrumWindowTest, AClickMovesTheReadOutOnlyAndTheReadOutNamesTheUnit)
{
    CSpectrumWindow* w = OpenResponseWindow();
    const float min = w->plot.viewFreqMin, max = w->plot.viewFreqMax;
    QWidget* view = w->PlotView();
    Mouse(view, QEvent::MouseButtonPress, 250, 120);
    // Two pixels of movement, as from an unsteady hand, must still count as a click.
    Mouse(view, QEvent::MouseMove, 252, 120);
    Mouse(view, QEvent::MouseButtonRelease, 252, 120);
    EXPECT_EQ(w->plot.viewFreqMin, min) << "no zoom without a drag";
    EXPECT_EQ(w->plot.viewFreqMax, max);
    const std::string text = w->GetDlgItemText(kCursorText);
    char expected[32];
    std::snprintf(expected, sizeof expected, "Cursor:  %d Hz,", static_cast<int>(w->plot.XToFreq(252) + 0.5f));
    // rfind with position 0 tests only whether the text begins with the expected part.
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    // With a label set, the second curve is named by it and no longer "right".
    EXPECT_NE(text.find(" dB,  Device B = "), std::string::npos) << text;

    const struct {
        int unit;
        const char* word;
    } units[] = {{1, " deg"}, {2, " samples"}};
    for (const auto& u : units) {
        w->plot.yUnit = u.unit;
        Mouse(view, QEvent::MouseMove, 260, 120);
        const std::string shown = w->GetDlgItemText(kCursorText);
        EXPECT_NE(shown.find(u.word), std::string::npos) << shown;
        EXPECT_EQ(shown.find(" dB"), std::string::npos) << shown;
    }
}

// The read-out names each curve as the window's legend does: the swept-sine graph its response
// and its THD, the set-of-tones graph its two THD levels, a spectrum its two channels ("left",
// "right"). Flat curves read their own level anywhere.
TEST_F(SpectrumWindowTest, ReadOutNamesEachCurveAsItsLegendDoes)
{
    // Comes before the creators below, which belong to the engine and open their graphs through
    // the installed window type.
    InstallGraphWindows();
    const auto flat = [](float first, float second) {
        return MakeFr(2, 50, 20, 20000, 48000, [=](int c, float) { return c == 0 ? first : second; });
    };
    // The two values differ in sign and size, so swapped names or values would show in the text.
    const std::unique_ptr<FRData> sweep = flat(1.25f, -62.5f);
    const std::unique_ptr<FRData> tones = flat(-40.0f, -50.0f);
    const std::unique_ptr<SpectrumData> channels = MakeSpectrum(2, 4096, 48000, [](int r, int) { return r == 0 ? -20.0f : -30.0f; });
    struct Case {
        const char* graph;
        const char* shot;
        std::function<void()> open;
        std::vector<std::string> named;  // each curve with its value, in order
    };
    const Case cases[] = {
        {"swept sine", "graph_readout_sweep.png", [&] { TestData::CreateFrThdGraphWindow(sweep.get(), nullptr, nullptr, 1, true); },
         {"Frequency response = 1.25 dB", "THD = -62.50 dB"}},
        {"THD at a set of tones", "graph_readout_tones.png", [&] { TestDataThdAc::CreateGraphWindow(tones.get(), nullptr, nullptr, 1, true); },
         {"THD level at -15 dB = -40.00 dB", "THD level at -6 dB = -50.00 dB"}},
        {"spectrum", "graph_readout_spectrum.png", [&] { CreateSpectrumResultGraph("THD test", channels.get(), nullptr, nullptr, 1, true); },
         {"left = -20.00 dB", "right = -30.00 dB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graph);
        // The creators are called for their effect only, so the new window is found as the
        // top-level widget that was not there before.
        const QWidgetList before = QApplication::topLevelWidgets();
        c.open();
        CSpectrumWindow* w = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (!before.contains(t))
                w = dynamic_cast<CSpectrumWindow*>(t);
        ASSERT_NE(w, nullptr);
        QCoreApplication::processEvents();
        Mouse(w->PlotView(), QEvent::MouseMove, w->plot.plotRect.left + 200, 120);
        const std::string text = w->GetDlgItemText(kCursorText);
        std::string expected;
        for (const std::string& n : c.named)
            expected += ",  " + n;
        // Takes everything after " Hz" to the end of the line, so an extra or missing curve fails
        // the comparison as well.
        EXPECT_EQ(text.substr(text.find(" Hz") + 3), expected) << text;
        Screenshot(w, c.shot);
        w->DestroyWindow();
        // Removes the window now, so that it is not in the list that the next round starts from.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The read-out of a response gives each curve's value at the frequency it shows: on the line
// drawn between the curve's points at the scale shown, not the value of the point below.
TEST_F(SpectrumWindowTest, ResponseReadOutGivesTheValueAtTheFrequencyShown)
{
    struct Case {
        const char* what;
        int scaleIndex;
        float (*level)(float f);  // straight at that scale, so the drawn line is the curve itself
    };
    const Case cases[] = {
        {"logarithmic scale", 1, [](float f) { return 4.0f * std::log10(f / 1000.0f); }},
        {"linear scale", 0, [](float f) { return f / 2000.0f - 5.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes the window of the previous round before window_ is pointed at the new one, which
        // TearDown would otherwise be unable to reach.
        if (window_)
            window_->DestroyWindow();
        // With 25 points over three decades the gaps are wide, so taking the nearest or the lower
        // point would miss by far more than the tolerance.
        fr_ = MakeFr(2, 25, 20, 24000, 48000, [&](int k, float f) { return k == 0 ? c.level(f) : -c.level(f); });
        window_ = new CSpectrumWindow();
        window_->CreateWindow(nullptr);
        GraphWindow* g = window_->Interface();
        g->SetFrData(fr_.get());
        g->SetLevelRange(-15, 15, -100, 100);
        g->SetFreqRange(19, 24000, fr_->freq[0], fr_->freq[fr_->pointCount - 1]);
        g->PlaceDefault();
        g->Show(GraphWindow::kShow);
        QCoreApplication::processEvents();
        window_->Item<QComboBox>(kScaleCombo)->setCurrentIndex(c.scaleIndex);
        window_->SendCommand(kScaleCombo, ui::Notify::SelChange);
        QCoreApplication::processEvents();
        const gdi::Rect area = window_->plot.plotRect;
        for (int k = 1; k < 8; ++k) {
            // The added k moves the columns off the regular eighths: with the plot from 2 to 492,
            // k = 1 gives 2 + 61 + 1 = 64.
            const int x = area.left + (area.right - area.left) * k / 8 + k;  // between points, mostly
            Mouse(window_->PlotView(), QEvent::MouseMove, x, 120);
            const float f = window_->plot.XToFreq(static_cast<float>(x));
            const std::string text = window_->GetDlgItemText(kCursorText);
            const auto number = [&](const char* after) {
                const std::size_t at = text.find(after);
                // A missing name gives NAN, which fails the comparison below instead of passing as
                // zero. strtof stops by itself at the unit.
                return at == std::string::npos ? NAN : std::strtof(text.c_str() + at + std::strlen(after), nullptr);
            };
            // Two decimals in the text allow an error of 0.005; the rest is room for float
            // arithmetic.
            EXPECT_NEAR(number("left = "), c.level(f), 0.006) << text;
            EXPECT_NEAR(number("right = "), -c.level(f), 0.006) << text;
        }
    }
}

TEST_F(SpectrumWindowTest, CurvesBelowTheOpeningRangeAreFittedAndReachableByZoom)
{
    // A float noise floor at about -190 dB under the range a 16-bit card needs.
    fr_ = MakeFr(2, 200, 20, 20000, 48000, [](int c, float f) { return -190.0f - 3.0f * c + std::log10(f); });
    window_ = new CSpectrumWindow();
    window_->CreateWindow(nullptr);
    GraphWindow* g = window_->Interface();
    g->SetFrData(fr_.get());
    g->SetLevelRange(-65, 4, -100, 10);
    g->SetFreqRange(19, 21500, 20, 20000);
    EXPECT_LE(window_->plot.viewLevelBottom, -195.0f);
    EXPECT_GE(window_->plot.viewLevelTop, -185.0f);
    // Merely widening the range down to the curves would leave its top at 4 and press them against
    // the bottom.
    EXPECT_LT(window_->plot.viewLevelTop, -100.0f) << "fitted to the curves";
    EXPECT_LE(window_->plot.levelLimitBottom, -195.0f);
    EXPECT_GE(window_->plot.levelLimitTop, 10.0f) << "the creator's limit stays reachable";

    // Curves inside the opening range keep it as the creator gave it.
    fr_ = MakeFr(2, 200, 20, 20000, 48000, [](int c, float) { return c == 0 ? -30.0f : -60.0f; });
    g->SetFrData(fr_.get());
    g->SetLevelRange(-65, 4, -100, 10);
    EXPECT_FLOAT_EQ(window_->plot.viewLevelBottom, -65.0f);
    EXPECT_FLOAT_EQ(window_->plot.viewLevelTop, 4.0f);

    // One curve inside, one far below (a 16-bit and a float run compared): the range widens to
    // the lower one, by a 10 dB grid for a range this wide, and keeps its top.
    fr_ = MakeFr(2, 200, 20, 20000, 48000, [](int c, float) { return c == 0 ? -30.0f : -190.0f; });
    g->SetFrData(fr_.get());
    g->SetLevelRange(-65, 4, -100, 10);
    // -190 is itself a step of the 10 dB grid. The view still goes one further, so that the curve
    // does not lie on the frame.
    EXPECT_FLOAT_EQ(window_->plot.viewLevelBottom, -200.0f);
    EXPECT_FLOAT_EQ(window_->plot.viewLevelTop, 4.0f);
    EXPECT_LE(window_->plot.levelLimitBottom, -190.0f);

    // A curve on an edge of the range would lie under the plot's frame: the range widens past it,
    // by a 1 dB grid for a narrow range. Points outside the frequency view do not count.
    fr_ = MakeFr(1, 200, 10, 20000, 48000, [](int, float f) { return f < 19 ? -50.0f : f > 1000 ? 0.02f : -5.0f; });
    g->SetFrData(fr_.get());
    g->SetLevelRange(-5, 0, -100, 100);
    // -5 dB lies on the lower edge and 0.02 dB just above the upper one, so both move by one step.
    // The -50 dB points are below 19 Hz, outside the view set earlier, and are ignored.
    EXPECT_FLOAT_EQ(window_->plot.viewLevelBottom, -6.0f);
    EXPECT_FLOAT_EQ(window_->plot.viewLevelTop, 1.0f);

    // A phase in degrees that shows in the range keeps it, however far it wraps beyond.
    fr_ = MakeFr(1, 200, 20, 20000, 48000, [](int, float f) { return f < 1000 ? 10.0f : 700.0f; });
    g->SetFrData(fr_.get());
    // The unit is set before the range, since the fitting treats degrees differently from
    // decibels.
    g->SetYUnit(1);
    g->SetLevelRange(-70, 70, -10000, 10000);
    EXPECT_FLOAT_EQ(window_->plot.viewLevelBottom, -70.0f);
    EXPECT_FLOAT_EQ(window_->plot.viewLevelTop, 70.0f);
}

// A frequency response keeps the view its creator gives while every curve shows in it: a real
// card's roll-offs or a notch leave it across the bottom. It widens for a curve that shows
// nowhere in it or lies along its frame, its top holds every curve's highest point (a passband
// or a resonance above it), and zooming out reaches all the data.
TEST_F(SpectrumWindowTest, ResponseGraphsKeepTheirViewWhileEveryCurveShows)
{
    // A card's passband at 0 dB: AC coupling below 20 Hz, an anti-alias filter from 20 kHz that
    // takes the top 150 dB down.
    const auto card = [](float f) {
        // Gives -6 dB at 10 Hz, 0 in the passband and -150 dB at 24 kHz.
        return (f < 20 ? -20.0f * std::log10(20 / f) : 0.0f) - (f > 20000 ? (f - 20000) * 0.0375f : 0.0f);
    };
    using Fit = GraphWindow::LevelFit;
    struct Case {
        const char* what;
        Fit fit;
        std::function<float(int, float)> level;  // curve, Hz -> dB
        float bottom, top;                       // the view it opens on, dB
    };
    // Where the top widens it goes past the peak to the next whole decibel, even from a whole one:
    // 5.22 gives 6, 6 gives 7, 12 gives 13. The last case uses the same card as the first, and
    // only the fit differs: following each curve down to -150 dB opens the view to -160.
    const Case cases[] = {
        {"a band-limited card", Fit::kWhileCurvesShow, [&](int, float f) { return card(f); }, -5, 4},
        {"a notch across the bottom", Fit::kWhileCurvesShow,
         [&](int, float f) { return card(f) - (std::fabs(f - 1000) < 50 ? 60.0f : 0.0f); }, -5, 4},
        {"a resonance across the top holds its peak", Fit::kWhileCurvesShow,
         [&](int, float f) { return card(f) + (std::fabs(f - 5000) < 300 ? 12.0f : 0.0f); }, -5, 13},
        {"a headset's passband above the view, its roll-off through it", Fit::kWhileCurvesShow,
         [&](int, float f) { return 5.22f - 10.0f * std::log10(1.0f + std::pow(f / 7000.0f, 16.0f)); }, -5, 6},
        {"a microphone's +6 dB at 5 kHz", Fit::kWhileCurvesShow,
         [&](int, float f) { return 6.0f - 6.0f * std::fabs(std::log10(f / 5000.0f)); }, -5, 7},
        {"a card 30 dB down alone shows nowhere", Fit::kWhileCurvesShow,
         [&](int, float f) { return card(f) - 30.0f; }, -35, 4},
        {"a second card 20 dB down shows nowhere", Fit::kWhileCurvesShow,
         [&](int c, float f) { return card(f) - 20.0f * c; }, -25, 4},
        {"a second card 10 dB up shows nowhere", Fit::kWhileCurvesShow,
         [&](int c, float f) { return c == 0 ? card(f) : 10.0f; }, -5, 11},
        {"a second curve along the bottom frame", Fit::kWhileCurvesShow,
         [&](int c, float f) { return c == 0 ? card(f) : -4.95f; }, -6, 4},
        {"a lowest point on the bottom frame", Fit::kWhileCurvesShow,
         [&](int, float f) { return std::fabs(f - 1000) < 20 ? -5.0f : 0.0f; }, -6, 4},
        {"a level graph of the same card", Fit::kEveryCurve, [&](int, float f) { return card(f); }, -160, 4},
    };
    window_ = new CSpectrumWindow();
    window_->CreateWindow(nullptr);
    GraphWindow* g = window_->Interface();
    // One window serves all cases, so a range widened for one case must not carry over to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fr_ = MakeFr(2, 400, 10, 24000, 48000, c.level);
        // Set before the ranges, because it decides how they are fitted.
        g->SetLevelFit(c.fit);
        g->SetFrData(fr_.get());
        g->SetLevelRange(-5, 4, -100, 100);
        g->SetFreqRange(19, 24000, fr_->freq[0], fr_->freq[fr_->pointCount - 1]);
        EXPECT_FLOAT_EQ(window_->plot.viewLevelBottom, c.bottom);
        EXPECT_FLOAT_EQ(window_->plot.viewLevelTop, c.top);
        // Both start at 0, so the limits are also required to include 0 dB where the data alone
        // would not.
        float low = 0, high = 0;
        for (int i = 0; i < fr_->pointCount; ++i)
            for (int k = 0; k < 2; ++k)
                low = std::min(low, fr_->curves[k][i]), high = std::max(high, fr_->curves[k][i]);
        EXPECT_LE(window_->plot.levelLimitBottom, low) << "zooming out reaches all the data";
        EXPECT_GE(window_->plot.levelLimitTop, high);
    }
}

// A spectrum's bottom reaches the floor of every curve; a tone peaking just under the top shows
// as a peak up to it and keeps the top, one above it widens it.
TEST_F(SpectrumWindowTest, SpectrumViewReachesEveryFloorAndKeepsATopItsPeaksReach)
{
    struct Case {
        const char* what;
        float peakDb, floorDb;
        float bottom, top;
    };
    // The floor swings 3 dB either way. From -130 it stays inside the range given; from -175 it
    // reaches -178 and the bottom goes to -190. At the top, a peak exactly at 0 keeps the edge,
    // while 2 dB moves it a whole step of 10.
    const Case cases[] = {
        {"a -1 dBFS tone over a 16-bit floor", -1.0f, -130.0f, -150.0f, 0.0f},
        {"a 0 dBFS tone", 0.0f, -130.0f, -150.0f, 0.0f},
        {"a tone above full scale", 2.0f, -130.0f, -150.0f, 10.0f},
        {"a -1 dBFS tone over a 24-bit floor", -1.0f, -175.0f, -190.0f, 0.0f},
    };
    window_ = new CSpectrumWindow();
    window_->CreateWindow(nullptr);
    GraphWindow* g = window_->Interface();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spectrum_ = MakeSpectrum(2, 16384, 48000, [&](int r, int b) {
            const float f = b * 48000.0f / 16384;
            // Three bins around 1 kHz carry the tone, and the others form the rippled floor,
            // shifted in phase between the rows.
            return std::fabs(f - 1000) < 4 ? c.peakDb : c.floorDb + 3.0f * std::sin(b * 0.7f + r);
        });
        g->SetSpectrumData(spectrum_.get());
        g->SetLevelRange(-150, 0, -200, 20);
        g->SetFreqRange(19, 24000, spectrum_->binWidth, 24000);
        EXPECT_FLOAT_EQ(window_->plot.viewLevelBottom, c.bottom);
        EXPECT_FLOAT_EQ(window_->plot.viewLevelTop, c.top);
    }
}

}  // namespace
