#pragma once
// The graph window: one CSpectrumPlot with a cursor line, zoom buttons for both axes, scroll
// bars, a scale selector and buttons for anti-aliasing, PNG export, settings and channel swap.
// It keeps a private copy of the data it shows and deletes itself once its window is destroyed.
// Result classes reach it through the GraphWindow interface (InstallGraphWindows makes
// CreateGraphWindow produce these windows). UI thread only.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/views/GraphWindow.h"
#include "platform/ui/DialogWindow.h"
#include "results/SpectrumPlot.h"

class QScrollBar;
class SpectrumPlotView;

// Control ids of the graph window.
namespace graphwin {
constexpr int kTemplateId = 1349;
constexpr int kCursorText = 1302;
constexpr int kFreqZoomIn = 1305;
constexpr int kFreqZoomOut = 1306;
constexpr int kLevelZoomIn = 1308;
constexpr int kLevelZoomOut = 1307;
constexpr int kAntialias = 1040;
constexpr int kSavePng = 1044;
constexpr int kSettings = 1021;
constexpr int kSwapChannels = 1391;
constexpr int kFreqScroll = 1304;
constexpr int kLevelScroll = 1303;
constexpr int kScaleCombo = 1157;
constexpr int kScaleLabel = 1086;
constexpr int kMinWidth = 410;
constexpr int kMinHeight = 200;
}  // namespace graphwin

// What the settings dialog of a graph window edits. The dialog is given the plot's flags, the
// offset of graph 1 and graph number 1, and hands back the values it holds when it closes.
struct GraphSettings {
    int showInfo = 1;
    int showLabels = 1;
    int topsMode = 0;
    float offset = 0.0f;
    int graphNumber = 1;  // 1..10
};
// Runs the settings dialog modally on the values; installed by the code that owns the dialog.
using GraphSettingsDialog = std::function<void(GraphSettings& values)>;
void SetGraphSettingsDialog(GraphSettingsDialog dialog);

class CSpectrumWindow : public CDialogWindow {
public:
    // parent is not used (the window's parent is given to Create).
    explicit CSpectrumWindow(CWnd* parent = nullptr);
    ~CSpectrumWindow() override;

    static const ui::DialogTemplate& Template1349();

    // Creates the window modeless, hidden, owned by parent (null: no parent).
    bool CreateWindow(CWnd* parent);

    // The operations of the creators (see GraphWindow for each).
    void SetSpectrumData(const SpectrumData* data);
    void SetFrData(const FRData* data);
    void UpdateSpectrumData(const SpectrumData* data);
    void SetLevelRange(float viewBottom, float viewTop, float limitBottom, float limitTop);
    void SetFreqRange(float viewMin, float viewMax, float limitMin, float limitMax);
    void SetOptionFreqRange(float limitMin, float limitMax);
    void SetLevelFit(GraphWindow::LevelFit fit);
    // Title and curve labels as the creator gives them (the design's English names); a window on
    // screen shows them in the program's language (GraphTexts.h).
    void SetTitle(const char* text);
    void SetCurveLabel(int index, const char* text);
    // The label before the scale selector; a longer text is drawn smaller, never cut.
    void SetScaleLabel(const char* text);
    // Repaints the plot after the owner wrote its fields.
    void RefreshPlot();
    // Paints the window and the plot at once.
    void Repaint();
    // SpecWinW x SpecWinH of the options, centred on the primary screen: the one size rule of
    // graph windows, shown or rendered to a file.
    void PlaceDefault();
    // Shows the window (ShowNcWindow). A window placed by PlaceDefault and not yet shown opens
    // smaller under the "Smaller spectrum windows" option (SmallSpec): three quarters of the
    // stored size each way, centred, yet never narrower than its row of buttons and selector nor
    // below the minimum size. Graphs written to files keep the stored size.
    // From here on the window speaks the program's language (ApplyLanguage).
    int ShowOnScreen(int showCommand);
    // Window position and client size in pixels; the window keeps this place when it is shown.
    void MoveWindow(int x, int y, int width, int height);
    // When the window has a parent, sends it WM_USER first; then destroys the window, which
    // clears the owner pointer and deletes the object.
    bool DestroyWindow() override;

    // The window as the result classes see it.
    GraphWindow* Interface();

    // Layout of the controls for the client size; nothing before the controls exist.
    void RecalcLayout();
    void UpdateHScroll();
    void UpdateVScroll();
    // Widens the level limits to the data's levels and meets the curves in the frequency view
    // that reach beyond the creator's level view as the graph's LevelFit says
    // (SpectrumWindowFit.cpp). Runs whenever the creator sets data, ranges or the fit; live
    // updates keep the view.
    void FitLevelRangeToData();
    // Shows data, which the window takes over (SetSpectrumData shows a copy).
    void TakeSpectrumData(std::unique_ptr<SpectrumData> data);
    // A setup of several calls (data, level range, frequency range) on a new window: the fits
    // are held back until EndSetup runs one, which asks stop before every kFitStopStride points
    // of data it scans (a spectrum of millions of bins takes seconds). Empty stop: never stops.
    void BeginSetup(std::function<bool()> stop);
    // False when stop answered true: the fit was abandoned, and the window is to be destroyed.
    bool EndSetup();
    static constexpr int kFitStopStride = 1 << 18;

    CSpectrumPlot plot;
    GraphWindow** ownerPointer = nullptr;
    int scaleIndex = 1;  // 0 Linear, 1 Log, 2 Mel
    // The curves are result slots: the read-out names each curve by its label, as the slot is
    // named. Otherwise it names each curve as the legend does, in the program's language, and
    // the two channels "left" and "right".
    bool slotCurves = false;

    SpectrumPlotView* PlotView() const { return view_; }

    // Every graph window open takes the display options of g_options that apply to a window
    // already shown (inverted colours; the line width and the colour slots are read at each
    // paint) and paints again: the options tree calls it when the user changes one.
    // The full-range option (FullFreqs) acts too: a window whose creator set its range by the
    // option (SetOptionFreqRange) shows the view a new one would when the option changed.
    static void ApplyDisplayOptionsToOpenWindows();

    // Shows every text of the window in the language loaded: title, curve labels, scale label
    // and items, button tips, axis units and the read-out. Runs when the window is shown and,
    // for the windows on screen, when the user switches language.
    void ApplyLanguage();
    static void ApplyLanguageToOpenWindows();

    // The folder of the last PNG saved from any graph window (process-wide).
    static std::string& LastPngFolder();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    void OnPaint(QPainter& dc) override;
    void OnSize(int cx, int cy) override;

private:
    void RegisterHandlers();
    void ReplaceData(std::unique_ptr<SpectrumData> spectrum, std::unique_ptr<FRData> fr);
    // FitLevelRangeToData asking stop as EndSetup says; false when it answered true.
    bool FitLevelRange(const std::function<bool()>& stop);
    void ApplyWindowSize(int width, int height);
    void PlaceCentred(int width, int height);
    // The width the bottom row of controls needs, up to the right edge of the scale selector.
    int ControlRowWidth() const;
    void OnFreqZoom(bool in);
    void OnLevelZoom(bool in);
    void OnHScroll(int code, int position);
    void OnVScroll(int code, int position);
    void OnCursorInfo(const CursorInfo& info);
    // The read-out's name of curve i, empty for a curve without one (not read out).
    std::string CurveName(int i) const;
    void ApplyFullRangeOption();
    void OnSettings();
    void OnSavePng();
    void OnScaleChange();
    QScrollBar* Bar(int id) const;
    void ClearOwnerPointer();

    class Adapter;
    std::unique_ptr<Adapter> adapter_;
    CWnd* createParent_ = nullptr;
    SpectrumPlotView* view_ = nullptr;
    std::unique_ptr<SpectrumData> ownedSpectrum_;
    std::unique_ptr<FRData> ownedFrData_;
    // The level view the creator asked for, dB (the plot's own until SetLevelRange).
    float requestedLevelBottom_ = -100.0f;
    float requestedLevelTop_ = 10.0f;
    GraphWindow::LevelFit levelFit_ = GraphWindow::LevelFit::kEveryCurve;
    // Between BeginSetup and EndSetup: fits held back, and what stops the one EndSetup runs.
    bool inSetup_ = false;
    std::function<bool()> setupStop_;
    // The size is the options' (PlaceDefault), not one the creator gave (MoveWindow).
    bool sizedByOptions_ = false;
    // The creator's texts, and whether the window shows them in the program's language.
    std::string titleSource_;
    std::array<std::string, GraphWindow::kLabelCount> labelSources_{"Left channel", "Right channel"};
    bool speaksLanguage_ = false;
    // The read-out shown last, written again in a new language.
    std::optional<CursorInfo> lastCursor_;
    // The view follows the full-range option; the option's value the view was set by.
    bool followsFullRange_ = false;
    bool fullRangeShown_ = false;
};

// Makes CreateGraphWindow produce CSpectrumWindow objects (the program calls it at start-up).
void InstallGraphWindows();
