// The graph window: template, creation, layout, data and range setters, placement and
// destruction. Commands (zoom, scroll, cursor, settings, save) are in SpectrumWindowCommands.cpp.
#include "results/SpectrumWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "core/GlobalOptions.h"
#include "platform/ui/GlyphButton.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/UiText.h"
#include "results/GraphTexts.h"
#include "results/PlotMath.h"
#include "results/ShowNcWindow.h"
#include "results/SpectrumPlotView.h"

using namespace graphwin;
using plotmath::Near;

const ui::DialogTemplate& CSpectrumWindow::Template1349()
{
    using ui::ControlKind;
    // Built on the first call and shared by all windows. The positions hold only until
    // RecalcLayout moves every control; the sizes stay for those it places without a size, such as
    // the settings and PNG buttons.
    static const ui::DialogTemplate t{
        kTemplateId, 315, 206, "Spectrum",
        ui::kCaption | ui::kResizable | ui::kMinimizeBox | ui::kMaximizeBox | ui::kCentred,
        {
            {kCursorText, ControlKind::Edit, 2, 186, 186, 12, "", ui::kReadOnly},
            {kFreqZoomIn, ControlKind::OwnerDrawButton, 270, 170, 12, 11, ""},
            {kFreqZoomOut, ControlKind::OwnerDrawButton, 282, 170, 12, 11, ""},
            {kLevelZoomIn, ControlKind::OwnerDrawButton, 300, 159, 12, 11, ""},
            {kLevelZoomOut, ControlKind::OwnerDrawButton, 300, 170, 12, 11, ""},
            {kAntialias, ControlKind::OwnerDrawButton, 192, 185, 17, 15, ""},
            {kSavePng, ControlKind::OwnerDrawButton, 248, 185, 17, 15, ""},
            {kSettings, ControlKind::OwnerDrawButton, 229, 185, 17, 15, ""},
            {kSwapChannels, ControlKind::OwnerDrawButton, 210, 185, 17, 15, ""},
            {kFreqScroll, ControlKind::HScrollBar, 2, 170, 266, 11, ""},
            {kLevelScroll, ControlKind::VScrollBar, 300, 2, 12, 155, ""},
            {kScaleCombo, ControlKind::DropList, 294, 186, 48, 12, ""},
            {kScaleLabel, ControlKind::Label, 272, 189, 20, 8, "Scale", ui::kNoWrap},
        }};
    return t;
}

// The window as the result classes see it: forwards to the window's own operations.
class CSpectrumWindow::Adapter final : public GraphWindow {
public:
    explicit Adapter(CSpectrumWindow& w) : w_(w) {}
    ~Adapter() override = default;

    void SetSpectrumData(const SpectrumData* data) override { w_.SetSpectrumData(data); }
    void SetFrData(const FRData* data) override { w_.SetFrData(data); }
    void UpdateSpectrumData(const SpectrumData* data) override { w_.UpdateSpectrumData(data); }
    void SetLevelRange(float vb, float vt, float lb, float lt) override { w_.SetLevelRange(vb, vt, lb, lt); }
    void SetFreqRange(float vmin, float vmax, float lmin, float lmax) override
    {
        w_.SetFreqRange(vmin, vmax, lmin, lmax);
    }
    void SetLevelFit(LevelFit fit) override { w_.SetLevelFit(fit); }
    void SetOptionFreqRange(float lmin, float lmax) override { w_.SetOptionFreqRange(lmin, lmax); }
    void SetTitle(const char* text) override { w_.SetTitle(text); }
    void SetCurveLabel(int index, const char* text) override { w_.SetCurveLabel(index, text); }
    void SetScaleLabel(const char* text) override { w_.SetScaleLabel(text); }
    void SetCurveOffset(int index, float db) override
    {
        if (index >= 0 && index < kOffsetCount)
            w_.plot.curveOffsets[index] = db;
        w_.RefreshPlot();
    }
    void SetYUnit(int unit) override { Set(w_.plot.yUnit, unit); }
    void SetTopsMode(bool on) override { Set(w_.plot.topsMode, on ? 1 : 0); }
    void SetOversampling(int factor) override { Set(w_.plot.oversampling, factor); }
    void SetShowLabels(bool on) override { Set(w_.plot.showLabels, on ? 1 : 0); }
    void SetShowInfo(bool on) override { Set(w_.plot.showInfo, on ? 1 : 0); }
    void SetInfoText(const char* text) override
    {
        // strncpy fills the rest with zeros, so null or empty text clears the field. The last byte
        // is not written here and has to stay zero as the terminator.
        std::strncpy(w_.plot.infoText, text ? text : "", sizeof w_.plot.infoText - 1);
        w_.RefreshPlot();
    }
    // SetCurveLabel reads this flag, so it has to be set before the labels it is meant for.
    void SetSlotCurves(bool on) override { w_.slotCurves = on; }
    void PlaceDefault() override { w_.PlaceDefault(); }
    void MoveWindow(int x, int y, int width, int height) override { w_.MoveWindow(x, y, width, height); }
    void ScreenSize(int* width, int* height) const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect r = screen ? screen->geometry() : QRect();
        *width = r.width();
        *height = r.height();
    }
    int Show(int showCommand) override { return w_.ShowOnScreen(showCommand); }
    void Repaint() override { w_.Repaint(); }
    GraphImageSize SavePng(const char* path, bool antialias, bool optimise) override
    {
        return w_.plot.SavePng(path, antialias, optimise);
    }
    void DestroyWindow() override { w_.DestroyWindow(); }
    void SetOwnerPointer(GraphWindow** pointer) override { w_.ownerPointer = pointer; }

private:
    void Set(int& field, int value)
    {
        field = value;
        w_.RefreshPlot();
    }
    CSpectrumWindow& w_;
};

CSpectrumWindow::CSpectrumWindow(CWnd* /*parent*/)
    : CDialogWindow(Template1349()), adapter_(std::make_unique<Adapter>(*this))
{
}

CSpectrumWindow::~CSpectrumWindow()
{
    // Also when the window goes with its owner without being destroyed first.
    ClearOwnerPointer();
    // The view points to `plot` and detaches from it when it goes: it goes before the plot,
    // not later with the other child widgets.
    delete view_;
    view_ = nullptr;
}

// The window owns the adapter, so the pointer lives only as long as the window and must not be
// deleted by the caller.
GraphWindow* CSpectrumWindow::Interface()
{
    return adapter_.get();
}

bool CSpectrumWindow::CreateWindow(CWnd* parent)
{
    createParent_ = parent;
    return Create(parent);
}

// The view has to be created before RecalcLayout, which sizes it and tells the plot its client
// size; the scroll bars are updated after that.
bool CSpectrumWindow::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    const struct {
        int id, glyph;
    } glyphs[] = {{kFreqZoomIn, 1076}, {kFreqZoomOut, 1081}, {kLevelZoomIn, 1076}, {kLevelZoomOut, 1081},
                  {kAntialias, 145},   {kSavePng, 146},      {kSettings, 147},    {kSwapChannels, 148}};
    for (const auto& g : glyphs)
        if (auto* button = Item<CGlyphButton>(g.id))
            button->SetGlyph(g.glyph);
    if (auto* combo = Item<QComboBox>(kScaleCombo)) {
        QuietNotifications quiet(*this);
        combo->addItems({QStringLiteral("Linear"), QStringLiteral("Log"), QStringLiteral("Mel")});
        combo->setCurrentIndex(scaleIndex);
    }

    view_ = new SpectrumPlotView(plot, this);
    view_->setGeometry(5, 5, std::max(1, width() - 10), std::max(1, height() - 55));
    view_->show();
    setMinimumSize(kMinWidth, kMinHeight);
    RegisterHandlers();

    RecalcLayout();
    UpdateHScroll();
    UpdateVScroll();
    plot.SetScaleMode(1);
    EnableToolTips([](int id) { return graphtext::ButtonTip(id); });
    return true;
}

void CSpectrumWindow::RecalcLayout()
{
    if (!GetDlgItem(kCursorText))
        return;
    const int l = 0, t = 0, r = width(), b = height();
    auto place = [this](int id, int x, int y) {
        if (QWidget* w = GetDlgItem(id))
            w->move(x, y);
    };
    auto placeSized = [this](int id, int x, int y, int cx, int cy) {
        if (QWidget* w = GetDlgItem(id))
            w->setGeometry(x, y, std::max(0, cx), std::max(0, cy));
    };
    place(kCursorText, l + 3, b - 27);
    place(kAntialias, l + 288, b - 28);
    place(kSwapChannels, l + 316, b - 28);
    place(kSettings, l + 344, b - 28);
    place(kSavePng, l + 372, b - 28);
    place(kScaleLabel, l + 408, b - 22);
    place(kScaleCombo, l + 441, b - 27);
    // The parts adjoin. In a 600 x 400 window the frequency bar spans columns 3 to 542, its zoom
    // buttons reach 578, and the level bar starts at 579, where the plot view ends. A changed
    // offset here must be carried into the neighbouring lines.
    placeSized(kFreqScroll, l + 3, b - 50, r - l - 61, 18);
    placeSized(kFreqZoomIn, r - 58, b - 50, 18, 18);
    placeSized(kFreqZoomOut, r - 40, b - 50, 18, 18);
    placeSized(kLevelScroll, r - 21, t + 3, 18, b - t - 71);
    placeSized(kLevelZoomIn, r - 21, b - 68, 18, 18);
    placeSized(kLevelZoomOut, r - 21, b - 50, 18, 18);
    if (view_) {
        const int pw = std::max(1, r - l - 24), ph = std::max(1, b - t - 53);
        view_->setGeometry(l + 3, t + 3, pw, ph);
        // A hidden window gets its resize events only when shown: the plot learns its size now.
        plot.OnSize(pw, ph);
    }
}

void CSpectrumWindow::OnSize(int /*cx*/, int /*cy*/)
{
    Invalidate();
    RecalcLayout();
}

void CSpectrumWindow::OnPaint(QPainter& dc)
{
    // 3-D rectangle around the plot and scroll bars: shadow top and left, white bottom and right.
    const int x = 2, y = 2, cx = width() - 4, cy = height() - 33;
    const QColor shadow(gdi::RedOf(gdi::kButtonShadow), gdi::GreenOf(gdi::kButtonShadow),
                        gdi::BlueOf(gdi::kButtonShadow));
    // The shadow lines stop one pixel short and leave the top right and bottom left corners to the
    // white ones. With a height of 400 the bottom line lies on row 368, just below the level
    // zoom-out button.
    dc.fillRect(x, y, cx - 1, 1, shadow);
    dc.fillRect(x, y, 1, cy - 1, shadow);
    dc.fillRect(x + cx - 1, y, 1, cy, Qt::white);
    dc.fillRect(x, y + cy - 1, cx, 1, Qt::white);
}

// Takes ownership of the new data. Callers pass one kind and null for the other, so old data of
// either kind are freed. The level range is fitted last, when the new data are in place.
void CSpectrumWindow::ReplaceData(std::unique_ptr<SpectrumData> spectrum, std::unique_ptr<FRData> fr)
{
    // The plot lets go of the old copy before it is freed.
    if (spectrum)
        plot.SetSpectrumData(spectrum.get());
    else
        plot.SetFrData(fr.get());
    ownedSpectrum_ = std::move(spectrum);
    ownedFrData_ = std::move(fr);
    FitLevelRangeToData();
}

// The plot shows a copy that the window owns. Null is ignored and the present data stay.
void CSpectrumWindow::SetSpectrumData(const SpectrumData* data)
{
    if (data)
        ReplaceData(std::make_unique<SpectrumData>(*data), nullptr);
}

// Takes over the object itself, without the copy that SetSpectrumData makes.
void CSpectrumWindow::TakeSpectrumData(std::unique_ptr<SpectrumData> data)
{
    if (data)
        ReplaceData(std::move(data), nullptr);
}

void CSpectrumWindow::SetFrData(const FRData* data)
{
    if (!data)
        return;
    auto copy = std::make_unique<FRData>(*data);
    // A first point at 0 Hz has no finite logarithm, so it moves to 0.3 times the second: 0 and 10
    // Hz become 3 and 10. This happens before ReplaceData hands the points to the plot.
    if (copy->pointCount > 1 && copy->freq[0] < 0.001f)
        copy->freq[0] = 0.3f * copy->freq[1];
    ReplaceData(nullptr, std::move(copy));
}

// Refreshes a spectrum already shown without fitting the level range again. When the window owns
// no spectrum, as after SetFrData, the call does nothing.
void CSpectrumWindow::UpdateSpectrumData(const SpectrumData* data)
{
    if (!data || !ownedSpectrum_)
        return;
    SpectrumData& own = *ownedSpectrum_;
    if (data->rowCount != own.rowCount || data->binCount != own.binCount) {
        // Another shape: show a copy of it, keeping the view.
        ownedSpectrum_ = std::make_unique<SpectrumData>(*data);
        // The assignment above freed the old copy, so own is no longer usable and the plot must be
        // redirected before it can paint. Setting the fields directly avoids ReplaceData and its
        // level fit.
        plot.spectrum = ownedSpectrum_.get();
        plot.sampleRate = data->sampleRate;
    } else {
        // With the same shape only the row values are copied; the sample rate keeps its old value.
        for (int r = 0; r < own.rowCount; ++r)
            std::copy_n(data->rows[r], own.binCount, own.rows[r]);
    }
    plot.InvalidatePlotArea();
}

void CSpectrumWindow::SetLevelRange(float viewBottom, float viewTop, float limitBottom, float limitTop)
{
    plot.levelLimitBottom = limitBottom;
    plot.levelLimitTop = limitTop;
    plot.SetLevelView(viewBottom, viewTop);
    // These are the values as requested, not read back from the plot, and they are stored before
    // FitLevelRangeToData runs.
    requestedLevelBottom_ = viewBottom;
    requestedLevelTop_ = viewTop;
    FitLevelRangeToData();
}

void CSpectrumWindow::SetFreqRange(float viewMin, float viewMax, float limitMin, float limitMax)
{
    plot.freqLimitMin = limitMin;
    plot.freqLimitMax = limitMax;
    plot.SetFreqView(viewMin, viewMax);
    UpdateHScroll();
    FitLevelRangeToData();
}

void CSpectrumWindow::SetLevelFit(GraphWindow::LevelFit fit)
{
    levelFit_ = fit;
    FitLevelRangeToData();
}

void CSpectrumWindow::SetTitle(const char* text)
{
    // The text is kept as given, since ApplyLanguage translates from it again after a language
    // change. Until ApplyLanguage first runs, speaksLanguage_ is not set by it and the title
    // appears untranslated.
    titleSource_ = text ? text : "";
    SetWindowText(speaksLanguage_ ? graphtext::Shown(titleSource_) : titleSource_);
}

void CSpectrumWindow::SetCurveLabel(int index, const char* text)
{
    if (index < 0 || index >= GraphWindow::kLabelCount)
        return;
    std::string& source = labelSources_[static_cast<std::size_t>(index)];
    source = text ? text : "";
    // Slot names are the user's: never translated.
    const std::string shown = speaksLanguage_ && !slotCurves ? graphtext::Shown(source) : source;
    char* label = plot.curveLabels[index];
    // strncpy writes no terminator when the text has kLabelLength characters or more, so the next
    // line adds it. The buffer needs kLabelLength + 1 bytes.
    std::strncpy(label, shown.c_str(), GraphWindow::kLabelLength);
    label[GraphWindow::kLabelLength] = '\0';
    RefreshPlot();
}

void CSpectrumWindow::SetScaleLabel(const char* text)
{
    SetDlgItemText(kScaleLabel, text ? text : "");
    ui::FitLabelText(Item<QLabel>(kScaleLabel));
}

void CSpectrumWindow::RefreshPlot()
{
    // There is no view before OnInitDialog. update() only queues the painting, so several setters
    // in a row can share one repaint.
    if (view_)
        view_->update();
}

namespace {

// Every graph window that exists and is not destroyed.
std::vector<CSpectrumWindow*> OpenGraphWindows()
{
    std::vector<CSpectrumWindow*> windows;
    // A destroyed window can remain among the top-level widgets until its deferred deletion, hence
    // the second test.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<CSpectrumWindow*>(widget); window != nullptr && !window->IsWindowDestroyed())
            windows.push_back(window);
    return windows;
}

}  // namespace

void CSpectrumWindow::ApplyDisplayOptionsToOpenWindows()
{
    for (CSpectrumWindow* window : OpenGraphWindows()) {
        window->plot.invertedColors = g_options.InvertColors ? 1 : 0;
        // RenderPlot fills the background only when partialRepaint is 0, and its shade depends on
        // invertedColors, so the whole client has to be drawn again.
        window->plot.partialRepaint = 0;
        window->ApplyFullRangeOption();
        window->update();
        window->RefreshPlot();
    }
}

void CSpectrumWindow::SetOptionFreqRange(float limitMin, float limitMax)
{
    // From here on ApplyFullRangeOption may move this window's view; windows that only got
    // SetFreqRange are left alone.
    followsFullRange_ = true;
    fullRangeShown_ = g_options.FullFreqs;
    SetFreqRange(GraphWindow::kFirstViewHz, fullRangeShown_ ? limitMax : GraphWindow::kNarrowViewTopHz, limitMin,
                 limitMax);
}

void CSpectrumWindow::ApplyFullRangeOption()
{
    // Only a change of the option moves the view: the user's zoom stays while other display
    // options change.
    if (followsFullRange_ && fullRangeShown_ != g_options.FullFreqs)
        SetOptionFreqRange(plot.freqLimitMin, plot.freqLimitMax);
}

// Can run repeatedly, because title and curve labels are made from the stored source texts and not
// from what is shown. ShowOnScreen calls it before each showing.
void CSpectrumWindow::ApplyLanguage()
{
    speaksLanguage_ = true;
    // An untitled window takes the template's caption, which SetTitle then stores as its source
    // text.
    const std::string title = titleSource_.empty() ? Template1349().caption : titleSource_;
    SetTitle(title.c_str());
    for (int i = 0; i < GraphWindow::kLabelCount; ++i) {
        // This is a copy because SetCurveLabel assigns to the same stored string while reading its
        // argument.
        const std::string source = labelSources_[static_cast<std::size_t>(i)];
        SetCurveLabel(i, source.c_str());
    }
    SetScaleLabel(graphtext::ScaleLabel().c_str());
    if (auto* combo = Item<QComboBox>(kScaleCombo)) {
        QuietNotifications quiet(*this);
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, ui::ToQt(graphtext::ScaleName(i)));
    }
    EnableToolTips([](int id) { return graphtext::ButtonTip(id); });
    plot.freqUnitText = graphtext::Hertz();
    for (int u = 0; u < 3; ++u)
        plot.levelUnitTexts[u] = graphtext::AxisUnit(u);
    // Repeats the last cursor report now that the new texts are in force.
    if (lastCursor_)
        OnCursorInfo(*lastCursor_);
    plot.partialRepaint = 0;
    RefreshPlot();
}

void CSpectrumWindow::ApplyLanguageToOpenWindows()
{
    // Windows not yet shown are passed over: ShowOnScreen gives them the language later.
    for (CSpectrumWindow* window : OpenGraphWindows())
        if (window->speaksLanguage_)
            window->ApplyLanguage();
}

void CSpectrumWindow::Repaint()
{
    RepaintNow();
    if (view_ && view_->isVisible())
        view_->repaint();
}

void CSpectrumWindow::ApplyWindowSize(int w, int h)
{
    // Never narrower than the row of buttons and the scale selector it opens with.
    resize(std::max({w, kMinWidth, ControlRowWidth()}), std::max(h, kMinHeight));
    // Called directly because a hidden window gets its resize event only when shown.
    RecalcLayout();
}

void CSpectrumWindow::PlaceCentred(int w, int h)
{
    ApplyWindowSize(w, h);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - w) / 2, s.y() + (s.height() - h) / 2);
    }
}

void CSpectrumWindow::PlaceDefault()
{
    PlaceCentred(g_options.SpecWinW, g_options.SpecWinH);
    // Allows ShowOnScreen to shrink the window under SmallSpec; MoveWindow withdraws this.
    sizedByOptions_ = true;
}

int CSpectrumWindow::ControlRowWidth() const
{
    // The selector ends the bottom row: at column 441 with a width of 80 it gives 524. Before the
    // controls exist, kMinWidth stands in.
    const QWidget* combo = GetDlgItem(kScaleCombo);
    return combo ? combo->x() + combo->width() + 3 : kMinWidth;
}

int CSpectrumWindow::ShowOnScreen(int showCommand)
{
    const bool shows = showCommand != GraphWindow::kHide;
    if (shows && !IsWindowDestroyed())
        ApplyLanguage();
    // SmallSpec opens a window sized by the options at three quarters, so 800 x 600 becomes 600 x
    // 450, but not narrower than the control row. Clearing the flag prevents another reduction
    // when the window is hidden and shown again.
    if (shows && sizedByOptions_ && g_options.SmallSpec && !isVisible() && !IsWindowDestroyed()) {
        sizedByOptions_ = false;
        PlaceCentred(std::max(g_options.SpecWinW * 3 / 4, ControlRowWidth()), g_options.SpecWinH * 3 / 4);
    }
    return ShowNcWindow(this, showCommand);
}

void CSpectrumWindow::MoveWindow(int x, int y, int width, int height)
{
    ApplyWindowSize(width, height);
    move(x, y);
    sizedByOptions_ = false;
    // Where the creator puts it, not beside the owner as graph windows of results open.
    KeepCreatorsPlace(this);
}

bool CSpectrumWindow::DestroyWindow()
{
    // A repeated call ends here, so the parent is not notified twice.
    if (IsWindowDestroyed())
        return false;
    // Sent before the base class destroys the window, while its data still exist.
    if (createParent_)
        createParent_->SendMessage(ui::WM_USER, 0, 0);
    return CDialogWindow::DestroyWindow();
}

void CSpectrumWindow::OnCancel()
{
    // Cancelling takes the same path as DestroyWindow, so the parent is notified then too.
    DestroyWindow();
}

void CSpectrumWindow::ClearOwnerPointer()
{
    // Called from PostNcDestroy and again from the destructor. The address of the owner's variable
    // is dropped after its first use, so the second call cannot write to a variable that is gone
    // or already holds another window.
    if (ownerPointer) {
        *ownerPointer = nullptr;
        ownerPointer = nullptr;
    }
}

void CSpectrumWindow::PostNcDestroy()
{
    ClearOwnerPointer();
    // Deleted once control returns to the event loop: the caller may still be inside one of
    // the window's handlers.
    deleteLater();
}

QScrollBar* CSpectrumWindow::Bar(int id) const
{
    return Item<QScrollBar>(id);
}

void InstallGraphWindows()
{
    // The caller does not own the window: PostNcDestroy has it deleted, and the returned interface
    // goes with it.
    SetGraphWindowFactory([](CWnd* parent) -> GraphWindow* {
        auto* window = new CSpectrumWindow();
        window->CreateWindow(parent);
        return window->Interface();
    });
}
