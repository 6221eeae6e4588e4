#pragma once
// The level adjustment windows as the engine sees them. The engine has no windows: app/ installs
// a factory that makes the real ones (the meter window with its level bars and lamps, and the
// small "Done" window of playback-only runs); tests install fakes. All calls run on the
// user-interface thread.
//
// Both windows delete themselves when they are destroyed; their creator never deletes them. The
// creator learns of the end through slots it owns, written once when the window is destroyed:
//   meter window:    *openFlag := 0, and *result := 1 after "Start test" (OK), 2 after Cancel or
//                    the close box (written before the window goes);
//   playback window: *openSlot := null ("Done" or the close box).
// The slots' storage must outlive the window, or the creator calls Close first, which detaches
// the slots (nothing more is written) and destroys the window. The meter window's Cancel (or
// close box) also posts WM_USER+21 to its owner once the slots are written, as the progress
// window's Cancel does, so that the run driver stops the round under way at once.
#include <array>
#include <functional>
#include <string>

#include "core/Window.h"

// A window rectangle in screen pixels, frame included; right and bottom exclusive.
struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// What the meter window shows for one analysed round.
struct LevelWindowRound {
    std::string leftLevelText;   // "%+1.1f" of the left level
    std::string rightLevelText;
    std::string adviceText;
    std::string infoText;        // the latency line
    float barLevelLeft = -500.0f;   // dBFS
    float barLevelRight = -500.0f;
    std::array<bool, 2> leakageLamps{};     // L <-- R, L --> R
    std::array<bool, 2> distortionLamps{};  // left, right
    bool summaryLamp = false;               // green when set, red when not
};

// The meter window of loop-back and recording-only calibrations ("Adjusting levels").
class CalibrationMeterWindow {
public:
    CalibrationMeterWindow(const CalibrationMeterWindow&) = delete;
    CalibrationMeterWindow& operator=(const CalibrationMeterWindow&) = delete;

    // Takes the round's values, refreshes the texts and repaints at once.
    virtual void ShowRound(const LevelWindowRound& round) = 0;
    virtual WindowRect GetWindowRect() const = 0;
    // Moves the window's top-left corner to (x, y), screen pixels; size and z-order unchanged.
    virtual void MoveTo(int x, int y) = 0;
    // Makes the window the active one again.
    virtual void Activate() = 0;
    // Detaches the slots and destroys the window; the object is gone afterwards.
    virtual void Close() = 0;

protected:
    CalibrationMeterWindow() = default;
    virtual ~CalibrationMeterWindow() = default;  // only the window deletes itself
};

// The window of playback-only calibrations: says that the signal plays, offers "Done".
class CalibrationPlaybackWindow {
public:
    CalibrationPlaybackWindow(const CalibrationPlaybackWindow&) = delete;
    CalibrationPlaybackWindow& operator=(const CalibrationPlaybackWindow&) = delete;

    // Detaches the slot and destroys the window; the object is gone afterwards.
    virtual void Close() = 0;

protected:
    CalibrationPlaybackWindow() = default;
    virtual ~CalibrationPlaybackWindow() = default;
};

// Makes the windows, created and shown. owner null: a window without owner.
struct LevelWindowFactory {
    std::function<CalibrationMeterWindow*(CWnd* owner, int* openFlag, int* result)> createMeter;
    std::function<CalibrationPlaybackWindow*(CWnd* owner, CalibrationPlaybackWindow** openSlot)>
        createPlayback;
};

// Installs the factory (the program at start-up, or a test); an empty one removes it.
void SetLevelWindowFactory(LevelWindowFactory factory);

// A new meter window, shown; null when no factory is installed.
CalibrationMeterWindow* CreateCalibrationMeterWindow(CWnd* owner, int* openFlag, int* result);
// A new playback window, shown, which clears *openSlot when it goes; null when none installed.
CalibrationPlaybackWindow* CreateCalibrationPlaybackWindow(CWnd* owner,
                                                           CalibrationPlaybackWindow** openSlot);

// For tests: no factory installed, the state of a fresh process.
void ResetLevelWindowFactory();
