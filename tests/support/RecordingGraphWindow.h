/*
 * Replaces real graph windows in tests by ones that draw nothing. The factory set by the fixture
 * gives each new window a GraphRecord, which the window fills through its overridden methods and
 * the test reads from the records list. The record is shared, so it stays readable after the
 * window has deleted itself.
 */
#pragma once
// A graph window for tests of the result classes: records what it is given. Install it with
// RecordingGraphWindows::Install(); windows left open (shown) are destroyed by the fixture.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/views/GraphWindow.h"
#include "engine/results/ResultContainers.h"

namespace testsupport {

// Later calls overwrite earlier ones, so a test sees the last value given. The defaults reveal a
// call that never came: null data pointers, or shown at -1.
struct GraphRecord {
    CWnd* parent = nullptr;
    std::unique_ptr<SpectrumData> spectrum;
    std::unique_ptr<FRData> curves;
    std::array<float, 4> levelRange{};
    std::array<float, 4> freqRange{};
    GraphWindow::LevelFit levelFit = GraphWindow::LevelFit::kEveryCurve;
    std::string title;
    int yUnit = 0;
    // Sized up front, so SetCurveLabel with an index outside 0 to kLabelCount - 1 throws from
    // at().
    std::vector<std::string> labels = std::vector<std::string>(GraphWindow::kLabelCount);
    bool slotCurves = false;
    bool placed = false;
    int shown = -1;
    std::string pngPath;
    bool antialias = false;
    bool optimise = false;
    bool destroyed = false;
};

class RecordingGraphWindow : public GraphWindow {
public:
    // r_ is bound through keep_, which must stay declared before it, as members are initialised in
    // declaration order.
    explicit RecordingGraphWindow(std::shared_ptr<GraphRecord> record) : keep_(std::move(record)), r_(*keep_) {}
    void SetSpectrumData(const SpectrumData* d) override { r_.spectrum = std::make_unique<SpectrumData>(*d); }
    void SetFrData(const FRData* d) override { r_.curves = std::make_unique<FRData>(*d); }
    // An update is dropped: the record keeps the spectrum of the last SetSpectrumData.
    void UpdateSpectrumData(const SpectrumData*) override {}
    void SetLevelRange(float a, float b, float c, float d) override { r_.levelRange = {a, b, c, d}; }
    void SetFreqRange(float a, float b, float c, float d) override { r_.freqRange = {a, b, c, d}; }
    void SetLevelFit(LevelFit fit) override { r_.levelFit = fit; }
    void SetTitle(const char* text) override { r_.title = text; }
    void SetCurveLabel(int index, const char* text) override { r_.labels.at(static_cast<std::size_t>(index)) = text; }
    void SetCurveOffset(int, float) override {}
    void SetYUnit(int unit) override { r_.yUnit = unit; }
    void SetTopsMode(bool) override {}
    void SetOversampling(int) override {}
    void SetShowLabels(bool) override {}
    void SetShowInfo(bool) override {}
    void SetInfoText(const char*) override {}
    void SetSlotCurves(bool on) override { r_.slotCurves = on; }
    void PlaceDefault() override { r_.placed = true; }
    void MoveWindow(int, int, int, int) override {}
    void ScreenSize(int* w, int* h) const override { *w = 1920, *h = 1080; }
    int Show(int command) override
    {
        r_.shown = command;
        return 1;
    }
    void Repaint() override {}
    // Writes no image: it notes the arguments and returns the same fixed size whatever the window
    // holds.
    GraphImageSize SavePng(const char* path, bool antialias, bool optimise) override
    {
        r_.pngPath = path;
        r_.antialias = antialias;
        r_.optimise = optimise;
        return {544, 406};
    }
    // The window must come from new, as it deletes itself. The flag and the owner's pointer are
    // set first, because no member may be touched afterwards. A variable given to SetOwnerPointer
    // must still exist at this point.
    void DestroyWindow() override
    {
        r_.destroyed = true;
        if (owner_ != nullptr)
            *owner_ = nullptr;
        delete this;
    }
    void SetOwnerPointer(GraphWindow** pointer) override { owner_ = pointer; }

private:
    std::shared_ptr<GraphRecord> keep_;
    GraphRecord& r_;
    GraphWindow** owner_ = nullptr;
};

// Installs a factory of recording windows; each window made appends a record (a test may clear
// the list). Destroys the windows still open and removes the factory when it goes.
class RecordingGraphWindows {
public:
    RecordingGraphWindows()
    {
        SetGraphWindowFactory([this](CWnd* parent) -> GraphWindow* {
            auto record = std::make_shared<GraphRecord>();
            record->parent = parent;
            records.push_back(record);
            auto* window = new RecordingGraphWindow(record);
            // Kept apart from records, so that a test which clears that list does not hide open
            // windows from the destructor.
            windows_.push_back({window, record});
            return window;
        });
    }
    ~RecordingGraphWindows()
    {
        // The shared record is asked first, because the window pointer dangles once the window has
        // deleted itself.
        for (auto& [window, record] : windows_)
            if (!record->destroyed)
                window->DestroyWindow();
        // The factory captures this, so it must not outlive the fixture.
        ResetGraphWindowFactory();
    }
    RecordingGraphWindows(const RecordingGraphWindows&) = delete;
    RecordingGraphWindows& operator=(const RecordingGraphWindows&) = delete;

    std::vector<std::shared_ptr<GraphRecord>> records;

private:
    std::vector<std::pair<GraphWindow*, std::shared_ptr<GraphRecord>>> windows_;
};

}  // namespace testsupport
