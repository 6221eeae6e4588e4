#pragma once
// The graph control: shows one SpectrumData (rows of levels over evenly spaced bins) or one
// FRData (curves over a common frequency axis) as level in dB against frequency, with a Linear,
// Log or Mel frequency scale, zoom by dragging, a cursor read-out and an anti-aliased drawing at
// four times the resolution. The control is window-free: the window that holds it forwards size,
// mouse and paint events and provides a SpectrumPlotHost; without a host it still computes and
// renders (PNG export, tests). Everything runs on the user-interface thread.
#include <cstdint>
#include <memory>
#include <string>

#include "core/Window.h"
#include "engine/views/GraphWindow.h"
#include "engine/results/ResultContainers.h"
#include "platform/gdi/MemoryDc.h"

// The record the plot passes with kPlotCursorMessage; -400 marks a value that does not exist.
struct CursorInfo {
    float freq = 0.0f;
    float left = -400.0f;   // curve 0
    float right = -400.0f;  // curve 1
    // The value of each curve shown (rows of a spectrum, curves of a response), at most
    // kLabelCount; left and right are the first two of them.
    int count = 0;
    float values[GraphWindow::kLabelCount] = {-400.0f, -400.0f, -400.0f, -400.0f,
                                              -400.0f, -400.0f, -400.0f, -400.0f};
};

// Messages the plot sends to the window that holds it (WM_USER + 84 and WM_USER + 83).
constexpr unsigned kPlotCursorMessage = 0x454;
constexpr unsigned kPlotZoomedMessage = 0x453;
// A press and release closer than this, px, is a click (cursor read-out), not a zoom.
constexpr int kMinZoomDragPixels = 4;

// What the plot needs from the window that shows it.
class SpectrumPlotHost {
public:
    // Marks r (client pixels; right and bottom outside) for painting; null: the whole client.
    virtual void InvalidateRect(const gdi::Rect* r, bool erase) = 0;
    // Paints what is marked, at once (calls CSpectrumPlot::OnPaint).
    virtual void UpdateWindow() = 0;
    // Sends a message to the parent synchronously; info is valid during the call only.
    virtual void SendToParent(unsigned message, const CursorInfo* info) = 0;
    virtual void SetCapture(bool captured) = 0;
    // The plot's own window (owner of the export's progress window); null when there is none.
    virtual CWnd* Window() = 0;

protected:
    virtual ~SpectrumPlotHost() = default;
};

// Frequency scales of scaleMode.
constexpr int kScaleLinear = 0;
constexpr int kScaleLog = 1;
constexpr int kScaleMel = 2;

class CSpectrumPlot {
public:
    CSpectrumPlot();
    ~CSpectrumPlot();
    CSpectrumPlot(const CSpectrumPlot&) = delete;
    CSpectrumPlot& operator=(const CSpectrumPlot&) = delete;

    void SetHost(SpectrumPlotHost* host) { host_ = host; }

    // Data: the plot shows the caller's data (not owned, must outlive the plot or be replaced).
    void SetSpectrumData(SpectrumData* data);
    void SetFrData(FRData* data);

    // Views in dB and Hz, clamped to the limits.
    void SetLevelView(float bottom, float top);
    void ScrollLevelView(float bottom, float top);
    void SetFreqView(float fmin, float fmax);
    void ScrollFreqView(float fmin, float fmax);
    void SetScaleMode(int mode);
    void SwapChannels();
    void RedrawAntialiased();
    void InvalidatePlotArea();

    // Frequency (Hz) to client column and back, in the current scale.
    float FreqToX(float f);
    float XToFreq(float x);

    // Colour of curve slot i (0x00BBGGRR), from the options at each call.
    static gdi::Colour GetGraphColor(int slot);

    // Window events, client coordinates.
    void OnSize(int clientWidth, int clientHeight);
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);

    // Paints the update rectangle: renders the client into a new memory context of the paint
    // device's depth and sets *copyRect to the part to put on the screen (the whole client, or
    // only the plot area in a partial repaint).
    std::unique_ptr<gdi::MemoryDc> OnPaint(const gdi::Rect& updateRect, int paintBitsPerPixel,
                                           gdi::Rect* copyRect);

    // Draws the whole graph into dc (client-sized); paintBitsPerPixel is the depth of the
    // device the bitmaps are made compatible with (32 or 16).
    void RenderPlot(gdi::MemoryDc& dc, int paintBitsPerPixel, bool antialias, bool perCurve);
    void DrawFrameAndGrid(gdi::MemoryDc& dc);
    void DrawSpectrum(gdi::MemoryDc& dc, bool in4x, int curve);
    void DrawFrCurves(gdi::MemoryDc& dc, bool in4x, int curve);

    // Renders the client off screen and writes it as a PNG file (see SpectrumPlotPng.cpp).
    GraphImageSize SavePng(const char* path, bool antialias, bool optimise,
                           int paintBitsPerPixel = 32);

    // View clamping (every setter uses one of them).
    void ClampFreqView();
    void ClampFreqViewKeepSpan();
    void ClampLevelView();
    void ClampLevelViewKeepSpan();
    void RecalcScale();

    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }

    // State, in the order of the design; the owner writes labels, info text, offsets, tops mode,
    // the two show flags, yUnit and oversampling directly and repaints.
    float freqLimitMax = 22000.0f;
    float freqLimitMin = 10.0f;
    float levelLimitTop = 10.0f;
    float levelLimitBottom = -100.0f;
    float minLevelSpan = 2.0f;
    float minFreqSpan = 10.0f;
    float viewFreqMax = 21000.0f;
    float viewFreqMin = 19.0f;
    float viewLevelTop = 10.0f;
    float viewLevelBottom = -100.0f;
    int topsMode = 0;
    int showLabels = 1;
    int showInfo = 1;
    int oversampling = 1;
    int logoBitmapId = 141;
    char curveLabels[8][128] = {};
    char infoText[512] = {};
    float curveOffsets[10] = {};
    int penWidthScreen = 1;
    int penWidth4x = 5;
    int yUnit = 0;  // 0 "dB", 1 "deg", 2 "samp"
    SpectrumData* spectrum = nullptr;
    FRData* frData = nullptr;
    float logRatio = 0.0f;
    float invLnRatio = 0.0f;
    float xScale = 0.0f;
    float xScaleInv = 0.0f;
    gdi::Rect plotRect;
    // Without data: twice the default upper limit, so that the mappings stay defined.
    float sampleRate = 44000.0f;
    int antialiasOnce = 0;
    int scaleMode = kScaleLog;
    int drawOrderShift = 0;
    std::uint8_t invertedColors = 0;
    int dragStartX = 0;
    int dragCurrentX = 0;
    int dragPreviousX = 0;
    float dragFreqLow = 0.0f;
    float dragFreqHigh = 0.0f;
    int dragging = 0;
    int partialRepaint = 0;
    gdi::FontSpec axisFont{8, 400};
    gdi::FontSpec labelFont{12, 400};
    // Unit texts beside the axes, UTF-8: the frequency unit, and the level unit of each yUnit
    // (LevelUnitText until the window gives them in the program's language).
    std::string freqUnitText = "Hz";
    std::string levelUnitTexts[3] = {"dB", "deg", "samp"};

private:
    // y of a level v (dB) with offset o, client pixels.
    float LevelToY(float v, float o) const;
    gdi::Rect ComputePlotRect() const;
    void CutDragInterval(int x);
    void SendCursorInfo(int x);
    // The value of response curve `curve` (offset added) at frequency f, Hz, where the line drawn
    // between its points passes; -400 where it has none. Reads the response curves (frData).
    float CurveValueAt(int curve, float f);
    void Invalidate(const gdi::Rect* r, bool erase);
    void UpdateNow();
    void RenderAntialiased(gdi::MemoryDc& dc, int paintBitsPerPixel, bool perCurve);
    void DrawCurvesPlain(gdi::MemoryDc& dc);
    void DrawLogo(gdi::MemoryDc& dc);
    void DrawFreqGridLog(gdi::MemoryDc& dc, gdi::Colour grid);
    void DrawFreqGridLinear(gdi::MemoryDc& dc, gdi::Colour grid);
    void DrawLevelGrid(gdi::MemoryDc& dc, gdi::Colour grid);
    void DrawFreqLabel(gdi::MemoryDc& dc, int x, int y, const char* text);

    SpectrumPlotHost* host_ = nullptr;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
};
