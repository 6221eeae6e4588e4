// The graph window's commands: zoom buttons, scroll bars, cursor read-out, scale selector,
// channel swap, anti-aliased repaint, settings and PNG export.
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/UiText.h"
#include "results/GraphTexts.h"
#include "results/PlotMath.h"
#include "results/SpectrumPlotView.h"
#include "results/SpectrumWindow.h"

using namespace graphwin;
using plotmath::Near;

namespace {

// Holds the one settings dialog for all graph windows. It is an empty function until
// SetGraphSettingsDialog fills it, so OnSettings tests it before the call.
GraphSettingsDialog& SettingsDialog()
{
    static GraphSettingsDialog dialog;
    return dialog;
}

}  // namespace

void SetGraphSettingsDialog(GraphSettingsDialog dialog)
{
    SettingsDialog() = std::move(dialog);
}

// Hands out a reference to one process-wide string, which is how OnSavePng both reads the folder
// and stores a new one. It is empty until a file has been chosen in the PNG dialog.
std::string& CSpectrumWindow::LastPngFolder()
{
    static std::string folder;
    return folder;
}

void CSpectrumWindow::RegisterHandlers()
{
    // The zoom buttons act on double clicks as well, so the second of two quick clicks counts as
    // another zoom step instead of being lost.
    for (const ui::Notify code : {ui::Notify::Clicked, ui::Notify::DoubleClicked}) {
        OnCommand(kFreqZoomIn, code, [this] { OnFreqZoom(true); });
        OnCommand(kFreqZoomOut, code, [this] { OnFreqZoom(false); });
        OnCommand(kLevelZoomIn, code, [this] { OnLevelZoom(true); });
        OnCommand(kLevelZoomOut, code, [this] { OnLevelZoom(false); });
    }
    OnClicked(kSwapChannels, [this] { plot.SwapChannels(); });
    OnClicked(kAntialias, [this] { plot.RedrawAntialiased(); });
    OnClicked(kSettings, [this] { OnSettings(); });
    OnClicked(kSavePng, [this] { OnSavePng(); });
    OnSelChange(kScaleCombo, [this] { OnScaleChange(); });
    OnScroll(kFreqScroll, [this](int code, int position) { OnHScroll(code, position); });
    OnScroll(kLevelScroll, [this](int code, int position) { OnVScroll(code, position); });
    // The plot reports a zoom it made itself. Only the frequency bar is brought into line here,
    // and the message's parameters are not used.
    OnMessage(kPlotZoomedMessage, [this](ui::WParam, ui::LParam) -> ui::LResult {
        UpdateHScroll();
        return 1;
    });
    // The first parameter carries a pointer to a CursorInfo, and a null one is ignored.
    // OnCursorInfo copies what it points to, so the sender's object need not outlive the message.
    OnMessage(kPlotCursorMessage, [this](ui::WParam info, ui::LParam) -> ui::LResult {
        if (info)
            OnCursorInfo(*reinterpret_cast<const CursorInfo*>(info));
        return 1;
    });
}

// The bar works in the plot's horizontal pixel coordinates, the same ones OnHScroll takes a thumb
// position in. The limits usually lie outside the visible stretch once zoomed in, so the range may
// start below zero. Everything is derived from the plot's current view, hence the call after each
// change of view or scale.
void CSpectrumWindow::UpdateHScroll()
{
    QScrollBar* bar = Bar(kFreqScroll);
    if (!bar)
        return;
    const int lo = Near(plot.FreqToX(plot.freqLimitMin));
    const int hi = Near(plot.FreqToX(plot.freqLimitMax));
    const int page = Near(plot.FreqToX(plot.viewFreqMax) - plot.FreqToX(plot.viewFreqMin));
    const int pos = Near(plot.FreqToX(plot.viewFreqMin));
    // Range and page as the classic scroll bar takes them: the thumb's last position is
    // hi - page + 1.
    const QSignalBlocker quiet(bar);
    // With limits at x = -100 and 900 and a view 500 pixels wide, the range is -100 to 401. The
    // inner maximum keeps the range from turning upside down when the view is wider than the
    // limits.
    bar->setRange(lo, std::max(lo, hi - page + 1));
    bar->setPageStep(std::max(1, page));
    bar->setValue(pos);
}

// The bar counts hundredths of a dB with the sign turned, because its values grow downwards while
// levels grow upwards. Limits of -150 to 20 dB with a view of -100 to 10 dB give lo = -2000, hi =
// 15000 and page = 11000.
void CSpectrumWindow::UpdateVScroll()
{
    QScrollBar* bar = Bar(kLevelScroll);
    if (!bar)
        return;
    const int lo = -Near(plot.levelLimitTop * 100.0);
    const int hi = -Near(plot.levelLimitBottom * 100.0);
    const int page = Near((plot.viewLevelTop - plot.viewLevelBottom) * 100.0);
    // The view's centre less half a page is its top edge, up to rounding: a view of -100 to 10 dB
    // gives 4500 - 5500 = -1000, which OnVScroll reads back as 10 dB.
    const int pos = -Near((plot.viewLevelBottom + plot.viewLevelTop) * 50.0) - page / 2;
    // Setting the range and value would otherwise emit the bar's change signals, as if the user
    // had scrolled.
    const QSignalBlocker quiet(bar);
    bar->setRange(lo, std::max(lo, hi - page + 1));
    bar->setPageStep(std::max(1, page));
    bar->setValue(pos);
}

// Moves the view in pixels rather than hertz, so a step covers the same share of the plot on every
// scale, and the view keeps its width on screen. The new edges are turned back into frequencies
// only at the end.
void CSpectrumWindow::OnHScroll(int code, int position)
{
    // A scroll request that arrives while one is handled is dropped (process-wide).
    static bool busy = false;
    if (busy)
        return;
    // The flag is shared by all graph windows, so any return added between here and the reset at
    // the end would stop horizontal scrolling in every one of them.
    busy = true;
    double pos = plot.FreqToX(plot.viewFreqMin);
    const double span = plot.FreqToX(plot.viewFreqMax) - pos;
    const double lo = plot.FreqToX(plot.freqLimitMin);
    const double hi = plot.FreqToX(plot.freqLimitMax) - span;
    bool clamp = true;
    switch (code) {
    case ui::SB_LINEUP: pos -= 0.1 * span; break;
    case ui::SB_LINEDOWN: pos += 0.1 * span; break;
    case ui::SB_PAGEUP: pos -= 0.5 * span; break;
    case ui::SB_PAGEDOWN: pos += 0.5 * span; break;
    case ui::SB_THUMBPOSITION:
    case ui::SB_THUMBTRACK: pos = position; break;
    case ui::SB_TOP: pos = lo; clamp = false; break;
    case ui::SB_BOTTOM: pos = hi; clamp = false; break;
    // Other codes leave the position as it was; the view is set again unchanged and the bar
    // refreshed.
    default: clamp = false; break;
    }
    if (clamp)
        pos = std::max(lo, std::min(pos, hi));
    plot.ScrollFreqView(plot.XToFreq(static_cast<float>(pos)), plot.XToFreq(static_cast<float>(pos + span)));
    UpdateHScroll();
    busy = false;
}

// Shifts both edges by the same amount, so the level span stays. Line up on a view of -100 to 10
// dB moves it by 11 dB to -89 to 21 dB; a page moves it by half the span.
void CSpectrumWindow::OnVScroll(int code, int position)
{
    const float span = plot.viewLevelTop - plot.viewLevelBottom;
    float top = plot.viewLevelTop, bottom = plot.viewLevelBottom;
    switch (code) {
    case ui::SB_LINEUP: top += 0.1f * span; bottom += 0.1f * span; break;
    case ui::SB_LINEDOWN: top -= 0.1f * span; bottom -= 0.1f * span; break;
    case ui::SB_PAGEUP: top += 0.5f * span; bottom += 0.5f * span; break;
    case ui::SB_PAGEDOWN: top -= 0.5f * span; bottom -= 0.5f * span; break;
    case ui::SB_THUMBPOSITION:
    case ui::SB_THUMBTRACK:
        // Undoes the mapping of UpdateVScroll: position -1000 puts the top edge at 10 dB, and the
        // bottom follows from the span.
        top = -static_cast<float>(position) / 100.0f;
        bottom = top - span;
        break;
    case ui::SB_TOP:
        top = plot.levelLimitTop;
        bottom = top - span;
        break;
    case ui::SB_BOTTOM:
        bottom = plot.levelLimitBottom;
        top = bottom + span;
        break;
    default: break;
    }
    plot.ScrollLevelView(bottom, top);
    UpdateVScroll();
}

// Zooming in takes a quarter of the span off each side, and zooming out adds half of it to each
// side. The span is thus halved or doubled about its centre, and one step undoes the other unless
// the plot limits the view.
void CSpectrumWindow::OnFreqZoom(bool in)
{
    const double fmin = plot.viewFreqMin, fmax = plot.viewFreqMax;
    double lo, hi;
    // On a linear scale 0 to 20000 Hz zooms in to 5000 to 15000 Hz. The other scales, Mel
    // included, do the same sum on logarithms, which needs a lower edge above zero: 20 to 20000 Hz
    // becomes about 112 to 3557 Hz.
    if (scaleIndex == kScaleLinear) {
        const double d = in ? (fmax - fmin) / 4 : (fmax - fmin) / 2;
        lo = in ? fmin + d : fmin - d;
        hi = in ? fmax - d : fmax + d;
    } else {
        const double d = in ? (std::log(fmax) - std::log(fmin)) / 4 : (std::log(fmax) - std::log(fmin)) / 2;
        lo = std::exp(in ? std::log(fmin) + d : std::log(fmin) - d);
        hi = std::exp(in ? std::log(fmax) - d : std::log(fmax) + d);
    }
    plot.SetFreqView(static_cast<float>(lo), static_cast<float>(hi));
    UpdateHScroll();
}

void CSpectrumWindow::OnLevelZoom(bool in)
{
    const float top = plot.viewLevelTop, bottom = plot.viewLevelBottom;
    const float c = in ? (top - bottom) / 4 : (top - bottom) / 2;
    if (in)
        plot.SetLevelView(bottom + c, top - c);
    else
        plot.SetLevelView(bottom - c, top + c);
    UpdateVScroll();
}

namespace {

// A level of the read-out, "%1.2f"; empty for the -400 "no value" of a silent channel or a
// missing curve.
std::string CursorNumber(float value)
{
    // Written as a negated comparison so that a NaN also counts as no value.
    if (!(value > -399.0f))
        return {};
    char text[48];
    std::snprintf(text, sizeof text, "%1.2f", static_cast<double>(value));
    return text;
}

}  // namespace

// Works from the creator's text, not the translated one. An unnamed slot gets its number, "#3" for
// index 2, while an unnamed curve of another graph yields an empty name, which makes OnCursorInfo
// leave it out.
std::string CSpectrumWindow::CurveName(int i) const
{
    const std::string& label = labelSources_[static_cast<std::size_t>(i)];
    if (slotCurves)
        return label.empty() ? "#" + std::to_string(i + 1) : label;
    if (graphtext::IsChannelLabel(label, i))
        return graphtext::ReadoutWord(i == 0 ? graphtext::Word::kLeft : graphtext::Word::kRight);
    return graphtext::Shown(label);
}

void CSpectrumWindow::OnCursorInfo(const CursorInfo& info)
{
    lastCursor_ = info;
    char freq[32];
    // Low frequencies keep one decimal, where whole hertz would be too coarse: 47.3 shows as 47.3,
    // but 1234.6 as 1235.
    if (info.freq < 100.0f)
        std::snprintf(freq, sizeof freq, "%1.1f", static_cast<double>(info.freq));
    else
        std::snprintf(freq, sizeof freq, "%d", Near(info.freq));
    const std::string unit = graphtext::ReadoutUnit(plot.yUnit);
    const std::string noValue = graphtext::ReadoutWord(graphtext::Word::kNoValue);
    // The unit follows only a real number; a missing value shows the "no value" word alone.
    const auto value = [&](float v, bool withUnit) {
        const std::string number = CursorNumber(v);
        return number.empty() ? noValue : withUnit ? number + " " + unit : number;
    };
    std::string text = (slotCurves ? "" : graphtext::ReadoutWord(graphtext::Word::kCursor) + "  ") + freq + " " +
                       graphtext::Hertz();
    // Without data the plot reads the two channels as having no value.
    const int count = info.count > 0 ? info.count : 2;
    if (slotCurves) {
        // One value per slot compared, the unit once at the end and no "Cursor:" before: up to
        // eight of them share the line.
        for (int i = 0; i < count; ++i)
            text += (i == 0 ? ",  " : ", ") + CurveName(i) + " = " + value(info.values[i], false);
        text += " " + unit;
    } else {
        // Each curve the legend names (a response and its THD, the two channels), with its unit.
        for (int i = 0; i < count; ++i)
            if (const std::string name = CurveName(i); !name.empty())
                text += ",  " + name + " = " + value(i < 2 ? (i == 0 ? info.left : info.right) : info.values[i], true);
    }
    // The text goes in before the fitting below, which works on what the edit holds.
    SetDlgItemText(kCursorText, text);
    if (auto* edit = Item<QLineEdit>(kCursorText)) {
        ui::FitEditText(edit);
        // A line too long even in the smallest font shows its start, the frequency first; the
        // whole of it is the line's tip.
        edit->setCursorPosition(0);
        edit->setToolTip(slotCurves ? ui::ToQt(text) : QString());
    }
}

void CSpectrumWindow::OnScaleChange()
{
    // The selector's index is used directly as the scale mode, so its items must stay in the order
    // Linear, Log, Mel.
    if (auto* combo = Item<QComboBox>(kScaleCombo))
        scaleIndex = combo->currentIndex();
    plot.SetScaleMode(scaleIndex);
    // A new scale moves every frequency to another pixel, so the bar's range, page and position
    // all have to be worked out again.
    UpdateHScroll();
}

void CSpectrumWindow::OnSettings()
{
    // The dialog starts with the offset of graph 1. If no dialog is installed, the values go back
    // unchanged.
    GraphSettings values{plot.showInfo, plot.showLabels, plot.topsMode, plot.curveOffsets[0], 1};
    if (SettingsDialog())
        SettingsDialog()(values);
    plot.showLabels = values.showLabels;
    plot.showInfo = values.showInfo;
    plot.topsMode = values.topsMode;
    // The offset goes to the graph chosen in the dialog, counted from 1: number 3 writes
    // curveOffsets[2]. A number out of range drops the offset but keeps the other settings.
    if (values.graphNumber >= 1 && values.graphNumber <= GraphWindow::kOffsetCount)
        plot.curveOffsets[values.graphNumber - 1] = values.offset;
    Invalidate();
    RefreshPlot();
}

void CSpectrumWindow::OnSavePng()
{
    // The window takes no input while the chooser is open. Both outcomes must reach the matching
    // call at the end, or the window would stay disabled.
    EnableWindow(false);
    // The chooser belongs to this window, which stays in front of the main window afterwards.
    CXDlg2 dialog(false, "png", "Spectrum", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "PNG files (*.png)|*.png||",
                  this);
    dialog.SetInitialFolder(LastPngFolder());
    if (dialog.DoModal() == 1) {
        const std::string path = dialog.GetPathName();
        // Remembered as soon as a file is chosen, whatever becomes of the save, so the next
        // chooser of any graph window opens there.
        LastPngFolder() = DirectoryOf(path);
        plot.SavePng(path.c_str(), true, true);
        Invalidate();
        Repaint();
    }
    EnableWindow(true);
}
