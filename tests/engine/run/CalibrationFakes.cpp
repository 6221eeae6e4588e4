/*
 * Hands the engine fake windows through the two window factories and keeps a shared record of each
 * for the test. Every factory call appends a record to a public list and the raw window pointer to
 * a private list, so the same index names the same window in both. A window writes what it is told
 * into its record and deletes itself when it goes. After that only the record may be read, which
 * is why the gone flag is checked before a raw pointer is used.
 */
#include "tests/engine/run/CalibrationFakes.h"

#include <gtest/gtest.h>

namespace runtest {

namespace {

class FakeMeterWindow final : public CalibrationMeterWindow {
public:
    explicit FakeMeterWindow(std::shared_ptr<MeterRecord> record) : r_(std::move(record)) {}

    void ShowRound(const LevelWindowRound& round) override { r_->rounds.push_back(round); }
    WindowRect GetWindowRect() const override { return r_->rect; }
    void MoveTo(int x, int y) override
    {
        // The size is taken before the rectangle is replaced, so a move keeps it: the initial 249
        // by 397 window moved to (10, 20) ends at (259, 417).
        const int w = r_->rect.Width();
        const int h = r_->rect.Height();
        r_->rect = {x, y, x + w, y + h};
    }
    void Activate() override { ++r_->activations; }
    // Closing by the creator writes neither the result nor the open flag; only a button press
    // does.
    void Close() override
    {
        r_->closed = true;
        Go();
    }
    // The user's button: the result, then the open flag, as the window's end writes them.
    void Press(int button)
    {
        *r_->result = button;
        *r_->openFlag = 0;
        Go();
    }

private:
    void Go()
    {
        // Set before the delete, since r_ goes with the object. The record itself lives on in the
        // list of the fakes.
        r_->gone = true;
        delete this;
    }
    std::shared_ptr<MeterRecord> r_;
};

class FakePlaybackWindow final : public CalibrationPlaybackWindow {
public:
    explicit FakePlaybackWindow(std::shared_ptr<PlaybackRecord> record) : r_(std::move(record)) {}

    // Leaves the creator's slot alone, whereas PressDone clears it. The closed flag stays false
    // after PressDone, so a test can tell who ended the window.
    void Close() override
    {
        r_->closed = true;
        r_->gone = true;
        delete this;
    }
    void PressDone()
    {
        *r_->openSlot = nullptr;
        r_->gone = true;
        delete this;
    }

private:
    std::shared_ptr<PlaybackRecord> r_;
};

class FakeSpectrumWindow final : public GraphWindow {
public:
    explicit FakeSpectrumWindow(std::shared_ptr<SpectrumRecord> record, const MeterRecord* meter)
        : r_(std::move(record)), meter_(meter)
    {
    }

    // Takes a deep copy, so the record stays readable whatever happens to the caller's data.
    void SetSpectrumData(const SpectrumData* data) override { r_->data = std::make_unique<SpectrumData>(*data); }
    void SetFrData(const FRData*) override { ADD_FAILURE() << "no curves in a calibration"; }
    void UpdateSpectrumData(const SpectrumData* data) override
    {
        // An update needs data set earlier and the same number of rows and bins. A failed ASSERT
        // returns at once, leaving the old data and the update count as they were.
        ASSERT_TRUE(r_->data);
        ASSERT_EQ(data->rowCount, r_->data->rowCount);
        ASSERT_EQ(data->binCount, r_->data->binCount);
        r_->data = std::make_unique<SpectrumData>(*data);
        ++r_->updates;
    }
    void SetLevelRange(float a, float b, float c, float d) override
    {
        const float v[] = {a, b, c, d};
        std::copy(v, v + 4, r_->levelRange);
    }
    void SetFreqRange(float a, float b, float c, float d) override
    {
        const float v[] = {a, b, c, d};
        std::copy(v, v + 4, r_->freqRange);
    }
    void SetLevelFit(LevelFit) override {}
    void SetTitle(const char* text) override { r_->title = text; }
    void SetCurveLabel(int, const char*) override {}
    void SetCurveOffset(int, float) override {}
    void SetYUnit(int) override {}
    void SetTopsMode(bool) override {}
    void SetOversampling(int) override {}
    void SetShowLabels(bool) override {}
    void SetShowInfo(bool) override {}
    void SetInfoText(const char*) override {}
    void SetSlotCurves(bool) override {}
    void PlaceDefault() override {}
    void MoveWindow(int x, int y, int width, int height) override { r_->placed = {x, y, x + width, y + height}; }
    void ScreenSize(int* width, int* height) const override
    {
        *width = CalibrationWindowFakes::kScreenWidth;
        *height = CalibrationWindowFakes::kScreenHeight;
    }
    int Show(int command) override
    {
        r_->shown = command;
        return 1;
    }
    void Repaint() override
    {
        ++r_->repaints;
        // Notes how often the meter window had been activated by now, which shows the order of
        // repaint and activation. It is 0 when no meter existed at creation.
        r_->orderOfRepaint = meter_ ? meter_->activations : 0;
    }
    GraphImageSize SavePng(const char*, bool, bool) override { return {}; }
    void DestroyWindow() override
    {
        // The owner's pointer is cleared before the object goes, or it would dangle. It may be
        // null, as SetOwnerPointer need not have been called.
        if (r_->ownerPointer)
            *r_->ownerPointer = nullptr;
        r_->gone = true;
        delete this;
    }
    void SetOwnerPointer(GraphWindow** pointer) override { r_->ownerPointer = pointer; }

private:
    std::shared_ptr<SpectrumRecord> r_;
    const MeterRecord* meter_;
};

}  // namespace

// The factories capture this, so the object has to stay in place for as long as they are
// installed.
CalibrationWindowFakes::CalibrationWindowFakes()
{
    LevelWindowFactory factory;
    factory.createMeter = [this](CWnd* owner, int* openFlag, int* result) -> CalibrationMeterWindow* {
        auto record = std::make_shared<MeterRecord>();
        record->owner = owner;
        record->openFlag = openFlag;
        record->result = result;
        meters.push_back(record);
        meterWindows_.push_back(new FakeMeterWindow(record));
        return meterWindows_.back();
    };
    factory.createPlayback = [this](CWnd* owner, CalibrationPlaybackWindow** openSlot) -> CalibrationPlaybackWindow* {
        auto record = std::make_shared<PlaybackRecord>();
        record->owner = owner;
        record->openSlot = openSlot;
        playbacks.push_back(record);
        playbackWindows_.push_back(new FakePlaybackWindow(record));
        return playbackWindows_.back();
    };
    SetLevelWindowFactory(std::move(factory));
    SetGraphWindowFactory([this](CWnd* parent) -> GraphWindow* {
        auto record = std::make_shared<SpectrumRecord>();
        record->parent = parent;
        spectra.push_back(record);
        // The spectrum is tied to the newest meter at this moment; a meter created later is not
        // seen by it.
        spectrumWindows_.push_back(new FakeSpectrumWindow(record, meters.empty() ? nullptr : meters.back().get()));
        return spectrumWindows_.back();
    });
}

// Resets the factories first, while the lists their lambdas write to still exist.
CalibrationWindowFakes::~CalibrationWindowFakes()
{
    ResetLevelWindowFactory();
    ResetGraphWindowFactory();
}

void CalibrationWindowFakes::PressMeter(int button)
{
    ASSERT_FALSE(meters.empty());
    // Checked before the pointer is touched, because a closed window has already deleted itself.
    ASSERT_FALSE(meters.back()->gone) << "the meter window is closed already";
    // The cast holds because the meter factory above stores nothing but FakeMeterWindow objects in
    // this list.
    static_cast<FakeMeterWindow*>(meterWindows_.back())->Press(button);
}

void CalibrationWindowFakes::PressOk() { PressMeter(1); }

void CalibrationWindowFakes::PressCancel() { PressMeter(2); }

void CalibrationWindowFakes::PressDone()
{
    ASSERT_FALSE(playbacks.empty());
    ASSERT_FALSE(playbacks.back()->gone) << "the playback window is closed already";
    static_cast<FakePlaybackWindow*>(playbackWindows_.back())->PressDone();
}

void CalibrationWindowFakes::CloseSpectrumByUser()
{
    ASSERT_FALSE(spectra.empty());
    ASSERT_FALSE(spectra.back()->gone);
    // Takes the same path as a close by the creator, so the owner's pointer is cleared here too.
    spectrumWindows_.back()->DestroyWindow();
}

// Counts from the records, since the stored window pointers may dangle.
int CalibrationWindowFakes::OpenWindows() const
{
    int open = 0;
    for (const auto& m : meters)
        open += m->gone ? 0 : 1;
    for (const auto& p : playbacks)
        open += p->gone ? 0 : 1;
    for (const auto& s : spectra)
        open += s->gone ? 0 : 1;
    return open;
}

}  // namespace runtest
