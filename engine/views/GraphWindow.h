#pragma once
// The graph window as the result classes see it. The engine has no windows: results/ installs a
// factory that makes the real window (a CSpectrumWindow holding a CSpectrumPlot); tests install a
// fake one. All calls run on the user-interface thread.
//
// Life of a graph window:
//   GraphWindow* w = CreateGraphWindow(parent);   // created (hidden); null when none installed
//   w->SetSpectrumData(data) or w->SetFrData(data);   // the window keeps a deep copy
//   w->SetLevelRange(...); w->SetFreqRange(...); w->SetTitle(...); labels, offsets, ...
//   w->PlaceDefault();                             // SpecWinW x SpecWinH, centred
//   then either  w->Show(GraphWindow::kShow);      // on screen; closes and deletes itself
//   or           size = w->SavePng(path, 1, 1); w->DestroyWindow();   // hidden, for a file
// The creator never deletes the object. A creator that must learn of the window's end registers
// the address of its own pointer with SetOwnerPointer; the window sets that pointer to null when
// it is destroyed, before the object is deleted.
#include <cstdint>
#include <functional>

#include "core/Window.h"

class SpectrumData;
class FRData;

// Width and height in pixels of a graph written to a file; 0 by 0 when nothing was written.
struct GraphImageSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class GraphWindow {
public:
    // Show commands accepted by Show (the values of the classic show-window commands).
    static constexpr int kHide = 0;
    static constexpr int kShowNormal = 1;
    static constexpr int kShowNoActivate = 4;  // shown, the active window stays active
    static constexpr int kShow = 5;

    // Number of curve labels and of curve offsets the plot keeps.
    static constexpr int kLabelCount = 8;
    static constexpr int kLabelLength = 127;  // characters kept of each label
    static constexpr int kOffsetCount = 10;

    GraphWindow(const GraphWindow&) = delete;
    GraphWindow& operator=(const GraphWindow&) = delete;

    // Data: each setter deletes the copy shown so far and keeps a deep copy of data (the caller
    // keeps its own). SetFrData moves a first frequency below 0.001 Hz of the copy to 0.3 times
    // the second one. A null pointer is ignored.
    virtual void SetSpectrumData(const SpectrumData* data) = 0;
    virtual void SetFrData(const FRData* data) = 0;
    // Copies every value of data into the spectrum copy shown (data has the copy's row and bin
    // counts) and repaints the plot area only: live data.
    virtual void UpdateSpectrumData(const SpectrumData* data) = 0;

    // Ranges in dB and Hz: the limits first, then the view, clamped inside the limits. The
    // window then widens the level limits to all the data and meets curves beyond the level view
    // as the graph's LevelFit says.
    virtual void SetLevelRange(float viewBottom, float viewTop, float limitBottom,
                               float limitTop) = 0;
    virtual void SetFreqRange(float viewMin, float viewMax, float limitMin, float limitMax) = 0;
    // The frequency range of a result graph: limits limitMin .. limitMax, view kFirstViewHz ..
    // (the FullFreqs option ? limitMax : kNarrowViewTopHz). A window on screen follows the option:
    // when the user changes it, the window shows the view a new one would.
    static constexpr float kFirstViewHz = 19.0f;
    static constexpr float kNarrowViewTopHz = 21500.0f;
    virtual void SetOptionFreqRange(float limitMin, float limitMax);

    // How a graph's opening level view meets curves that reach beyond it (a level-axis graph in
    // dB; other units keep the view while a curve shows in it).
    enum class LevelFit {
        // Spectra and level graphs (the window's default): the view reaches the floor and the
        // top of every curve; a spectrum's tone peak just under the top keeps that top.
        kEveryCurve,
        // Frequency responses: the view stays while every curve shows in it. A roll-off or notch
        // that leaves it across the bottom is the user's to zoom out to; the view widens for a
        // curve that shows nowhere in it or runs along its frame, and its top goes past every
        // curve's highest point (the passband, or a resonance, is what the user reads).
        kWhileCurvesShow,
    };
    // The window fits its view again from the creator's range at once, and whenever data or a
    // range is set.
    virtual void SetLevelFit(LevelFit fit) = 0;

    // Window caption, UTF-8.
    virtual void SetTitle(const char* text) = 0;
    // Label of curve index (0..7), cut to kLabelLength characters; the labels start as
    // "Left channel", "Right channel" and six empty ones.
    virtual void SetCurveLabel(int index, const char* text) = 0;
    // Text of the label before the scale selector, UTF-8; "Scale" at start. Windows without
    // that selector ignore it.
    virtual void SetScaleLabel(const char* /*text*/) {}
    // dB added to curve index (0..9) wherever it is drawn; 0 at start.
    virtual void SetCurveOffset(int index, float db) = 0;
    // Level-axis unit: 0 "dB", 1 "deg", 2 "samp".
    virtual void SetYUnit(int unit) = 0;
    // Draw only the upper outline of spectra; starts from the SpectrumTops option and is set
    // again by SetSpectrumData (from the option) and SetFrData (off).
    virtual void SetTopsMode(bool on) = 0;
    // Factor of the bin-spacing test of the anti-aliased spectrum drawing; 1 at start.
    virtual void SetOversampling(int factor) = 0;
    virtual void SetShowLabels(bool on) = 0;
    virtual void SetShowInfo(bool on) = 0;
    // Free text drawn inside the plot, at most 511 characters kept.
    virtual void SetInfoText(const char* text) = 0;
    // The curves are result slots (a comparison): the cursor read-out gives the value of every
    // curve, each named by its label. Off at start: the read-out gives "left" and "right", the
    // two channels of one result.
    virtual void SetSlotCurves(bool on) = 0;

    // Placement in screen pixels. PlaceDefault is the one rule for graph windows shown or
    // rendered to a file: SpecWinW x SpecWinH of g_options, centred on the primary screen.
    virtual void PlaceDefault() = 0;
    virtual void MoveWindow(int x, int y, int width, int height) = 0;
    // Size of the primary screen in pixels.
    virtual void ScreenSize(int* width, int* height) const = 0;

    // Shows the window (ShowNcWindow semantics): 1 when shown, 0 when the window does not exist.
    virtual int Show(int showCommand) = 0;
    // Paints the window at once.
    virtual void Repaint() = 0;

    // Renders the graph at the plot's current size and writes it as a PNG file; reports a
    // failure to the user itself and then returns 0 by 0.
    virtual GraphImageSize SavePng(const char* path, bool antialias, bool optimise) = 0;

    // Destroys the window, which clears the registered owner pointer and deletes the object:
    // the pointer must not be used afterwards.
    virtual void DestroyWindow() = 0;

    // Registers the creator's pointer to this window (null: none).
    virtual void SetOwnerPointer(GraphWindow** pointer) = 0;

protected:
    GraphWindow() = default;
    // Only the window itself deletes the object (see DestroyWindow).
    virtual ~GraphWindow() = default;
};

// Makes a graph window created (not shown) with the given parent window (null: none).
using GraphWindowFactory = std::function<GraphWindow*(CWnd* parent)>;

// Installs the factory (the program at start-up, or a test); an empty one removes it.
void SetGraphWindowFactory(GraphWindowFactory factory);
// The factory installed; empty when none is.
GraphWindowFactory InstalledGraphWindowFactory();

// A new graph window from the installed factory; null when none is installed.
GraphWindow* CreateGraphWindow(CWnd* parent);

// For tests: no factory installed, the state of a fresh process.
void ResetGraphWindowFactory();
