#pragma once
// Fakes of the windows a level adjustment opens, for the engine's tests: the meter window, the
// playback-only "Done" window and the live spectrum (a graph window). Each records what it was
// given in a record that outlives it; the test plays the user (PressOk, PressCancel, PressDone,
// CloseByUser). Install them with CalibrationWindowFakes; the fakes object must outlive every
// window's creator (the windows write into their creators' slots).
#include <memory>
#include <vector>

#include "engine/views/GraphWindow.h"
#include "engine/views/LevelWindows.h"
#include "engine/results/ResultContainers.h"

namespace runtest {

struct MeterRecord {
    CWnd* owner = nullptr;
    int* openFlag = nullptr;
    int* result = nullptr;
    std::vector<LevelWindowRound> rounds;
    WindowRect created{400, 300, 649, 697};  // where the window first appeared
    WindowRect rect = created;
    int activations = 0;
    bool closed = false;  // by its creator (Close)
    bool gone = false;    // closed either way; the object no longer exists
};

struct PlaybackRecord {
    CWnd* owner = nullptr;
    CalibrationPlaybackWindow** openSlot = nullptr;
    bool closed = false;
    bool gone = false;
};

struct SpectrumRecord {
    CWnd* parent = nullptr;
    GraphWindow** ownerPointer = nullptr;
    std::unique_ptr<SpectrumData> data;  // the last data given, set or updated
    int updates = 0;
    float levelRange[4]{};
    float freqRange[4]{};
    std::string title;
    WindowRect placed{};  // MoveWindow: x, y, x + width, y + height
    int shown = -1;
    int repaints = 0;
    int orderOfRepaint = 0;  // the meter's activation count when the window was repainted
    bool gone = false;
};

class CalibrationWindowFakes {
public:
    static constexpr int kScreenWidth = 1920;
    static constexpr int kScreenHeight = 1080;

    CalibrationWindowFakes();
    ~CalibrationWindowFakes();
    CalibrationWindowFakes(const CalibrationWindowFakes&) = delete;
    CalibrationWindowFakes& operator=(const CalibrationWindowFakes&) = delete;

    // The user's actions on the newest window of each kind that is still open.
    void PressOk();      // meter: "Start test"
    void PressCancel();  // meter: Cancel
    void PressDone();    // playback window
    void CloseSpectrumByUser();

    std::vector<std::shared_ptr<MeterRecord>> meters;
    std::vector<std::shared_ptr<PlaybackRecord>> playbacks;
    std::vector<std::shared_ptr<SpectrumRecord>> spectra;

    // The windows the test has not seen closed: none may remain when the creators are gone.
    int OpenWindows() const;

private:
    void PressMeter(int button);
    std::vector<CalibrationMeterWindow*> meterWindows_;
    std::vector<CalibrationPlaybackWindow*> playbackWindows_;
    std::vector<GraphWindow*> spectrumWindows_;
};

}  // namespace runtest
