#pragma once
// The level adjustment windows. CStatCalDlg shows each analysed round of the calibration signal:
// two level bars, four fault lamps, a summary lamp, the levels as numbers, an advice text and a
// latency line, with "Start test" (OK) and Cancel. CStatCalExt replaces it in playback-only runs,
// where another device records: it only says that the calibration signal is playing and offers
// "Done". Both delete themselves when their window is destroyed; the creator learns of it
// through its open slot, and of the button through its result slot (1 OK, 2 Cancel).
#include <array>
#include <string>

#include "app/LevelMeter.h"
#include "engine/views/LevelWindows.h"
#include "platform/ui/ModelessDlg.h"

// What one analysed calibration round shows (the calibration test fills it).
using LevelRound = LevelWindowRound;

class CStatCalDlg : public CModelessDlg {
public:
    CStatCalDlg(CWnd* parent, OpenSlot openFlag, int* result);

    // Takes the round's values, refreshes the controls from the texts and repaints at once.
    void ShowRound(const LevelRound& round);

    std::string leftLevelText;
    std::string rightLevelText;
    std::string adviceText = "HINT: Adjust your recording/playback levels";
    std::string infoText;
    CLevelMeter leftBar{60, -30.0f};
    CLevelMeter rightBar{60, -30.0f};
    CLevelMeter lamp{1, -0.5f};
    CLevelMeter unusedLamp{1, -0.5f};  // kept beside the first; never draws
    float barLevelLeft = -500.0f;
    float barLevelRight = -500.0f;
    std::array<bool, 2> leakageLamps{};
    std::array<bool, 2> distortionLamps{};
    bool summaryLamp = false;

    // Where the bars and lamps are drawn, client pixels: left, top, right (bars) and
    // left, top, right, bottom (lamps).
    static constexpr int kLeftBarX = 30, kRightBarX = 72, kBarTop = 55, kBarWidth = 15;
    static constexpr int kLeakageLamps[2][4] = {{150, 55, 165, 70}, {192, 55, 207, 70}};
    static constexpr int kDistortionLamps[2][4] = {{150, 120, 165, 135}, {192, 120, 207, 135}};
    static constexpr int kSummaryLamp[4] = {161, 175, 196, 210};

    // Draws the bars and lamps in client pixels. Each call feeds the bar levels to the meters
    // once, so every repaint counts as one time step of their fall limit.
    void PaintMeters(QPainter& dc);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void ApplyLanguage();
    // A transparent layer above the group frame that PaintMeters draws on, so the frame's own
    // shading never tints the meter colours.
    QWidget* meterLayer_ = nullptr;
};

class CStatCalExt : public CModelessDlg {
public:
    // No result slot: "Done" and the close box only end the window.
    CStatCalExt(CWnd* parent, OpenSlot openFlag);

protected:
    bool OnInitDialog() override;
};
