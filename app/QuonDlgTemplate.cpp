/*
 * Lays out the main window as one constant table: a frame of 396 by 235 units, then a row per
 * control with its identifier, kind, position, size, caption, style and two anchors. The first
 * anchor belongs to the control's top left corner and the second to its bottom right, so a pair of
 * equal anchors moves a control and a pair of different ones stretches it. Extra height goes to
 * the options tree and the group box around it; the rows below them move down unchanged. The table
 * holds no behaviour and is reached through CQuonDlg::Template().
 */
#include "app/QuonDlg.h"

namespace {

using ui::ControlKind;
using namespace mainwin;

// Anchors are percentages, across and then down, of the window's growth that a corner follows.
constexpr ui::Anchor kFixed{0, 0};
// Shared by the right edge of the device lists and the left edge of the channel lists, so they
// never overlap: 100 units wider, the edges at 186 and 190 go to 236 and 240.
constexpr ui::Anchor kMiddleTop{50, 0};
constexpr ui::Anchor kRightTop{100, 0};
constexpr ui::Anchor kLeftBottom{0, 100};
constexpr ui::Anchor kRightBottom{100, 100};

// Neighbours in a row must agree on the anchor of their facing edges, or resizing opens a gap or
// makes them overlap.
const ui::DialogTemplate kMainTemplate{
    kTemplateId, 396, 235, CQuonDlg::kTitle,
    ui::kCaption | ui::kResizable | ui::kMinimizeBox | ui::kMaximizeBox,
    {
        {kDeviceGroup, ControlKind::GroupBox, 4, 2, 388, 60, "Static", 0, kFixed, kRightTop},
        {kPlayLabel, ControlKind::Label, 10, 18, 42, 10, "Playback", ui::kNoWrap, kFixed, kFixed},
        {kRecLabel, ControlKind::Label, 10, 40, 42, 10, "Recording", ui::kNoWrap, kFixed, kFixed},
        {kPlayDevices, ControlKind::DropList, 54, 16, 132, 120, "", 0, kFixed, kMiddleTop},
        {kRecDevices, ControlKind::DropList, 54, 38, 132, 120, "", 0, kFixed, kMiddleTop},
        {kPlayChannelPair, ControlKind::DropList, 190, 16, 36, 80, "", 0, kMiddleTop, kMiddleTop},
        {kRecChannelPair, ControlKind::DropList, 190, 38, 36, 80, "", 0, kMiddleTop, kMiddleTop},
        {kBitDepth, ControlKind::DropList, 230, 16, 84, 100, "", 0, kMiddleTop, kRightTop},
        {kSampleRate, ControlKind::DropList, 230, 38, 84, 120, "", 0, kMiddleTop, kRightTop},
        {kModes, ControlKind::Button, 320, 12, 66, 14, "Modes...", 0, kRightTop, kRightTop},
        {kPing, ControlKind::Button, 320, 28, 66, 14, "Ping", 0, kRightTop, kRightTop},
        {kProperties, ControlKind::Button, 320, 44, 66, 14, "Properties", 0, kRightTop, kRightTop},
        {kOptionsGroup, ControlKind::GroupBox, 4, 65, 388, 126, "Select types of tests to perform:", 0, kFixed,
         kRightBottom},
        {kOptionsTree, ControlKind::Custom, 10, 76, 376, 95, "", 0, kFixed, kRightBottom},
        {kResetDefaults, ControlKind::OwnerDrawButton, 300, 174, 86, 14, "Reset to defaults", 0, kRightBottom,
         kRightBottom},
        {kCheckAll, ControlKind::CheckBox, 202, 175, 96, 12, "Check/uncheck all", 0, kRightBottom, kRightBottom},
        {kAdjustLevels, ControlKind::CheckBox, 10, 175, 190, 12, "Adjust playback/recording levels", 0, kLeftBottom,
         kLeftBottom},
        {kRunGroup, ControlKind::GroupBox, 4, 193, 100, 39, "Run tests", 0, kLeftBottom, kLeftBottom},
        {kFileGroup, ControlKind::GroupBox, 108, 193, 130, 39, "Generate/Analyze", 0, kLeftBottom, kLeftBottom},
        {kLoopbackRun, ControlKind::IconButton, 10, 204, 28, 24, "", 0, kLeftBottom, kLeftBottom},
        {kPlaybackRun, ControlKind::IconButton, 40, 204, 28, 24, "", 0, kLeftBottom, kLeftBottom},
        {kRecordingRun, ControlKind::IconButton, 70, 204, 28, 24, "", 0, kLeftBottom, kLeftBottom},
        {kGenerateWav, ControlKind::IconButton, 114, 204, 28, 24, "", 0, kLeftBottom, kLeftBottom},
        {kAnalyzeWav, ControlKind::IconButton, 144, 204, 28, 24, "", 0, kLeftBottom, kLeftBottom},
        {kLoadResults, ControlKind::IconButton, 174, 204, 28, 24, "", 0, kLeftBottom, kLeftBottom},
        {kWavSpectrum, ControlKind::IconButton, 204, 204, 28, 24, "", 0, kLeftBottom, kLeftBottom},
        {kAbout, ControlKind::OwnerDrawButton, 320, 198, 66, 14, "About...", 0, kRightBottom, kRightBottom},
        {kProcessorInfo, ControlKind::OwnerDrawButton, 320, 216, 66, 14, "CPU / FFTW", 0, kRightBottom,
         kRightBottom},
    }};

}  // namespace

// Hands out a reference to the one constant table, so nothing is copied and the caller owns
// nothing.
const ui::DialogTemplate& CQuonDlg::Template() { return kMainTemplate; }
