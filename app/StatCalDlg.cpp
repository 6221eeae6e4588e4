/*
 * Shows calibration results in two ways from one set of members: the texts reach the controls
 * through data exchange, while bar levels and lamp states are painted. The bars and lamps are not
 * controls; a see-through child over the client area calls back PaintMeters, which reads the
 * members at each repaint. ShowRound therefore stores the whole round before it refreshes
 * anything. The playback-only window uses the same modeless base but has only a message and a
 * button.
 */
#include "app/StatCalDlg.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

#include "core/LanguageTexts.h"
#include "platform/ui/DataExchange.h"

namespace {

using ui::ControlKind;

// Label widths beyond the classic layout where the stand-in font needs them (1172, 1175, 1193,
// 1197, 1198; in the playback-only window the message's size); every other position and size
// is the classic one.
const ui::DialogTemplate kStatCalTemplate{
    1352, 166, 244, "Adjusting levels", ui::kCaption | ui::kModalFrame | ui::kCentred,
    {
        {1169, ControlKind::GroupBox, 4, 2, 158, 218, ""},
        {1172, ControlKind::Label, 14, 12, 62, 8, "Recorded level", ui::kNoWrap},
        {1173, ControlKind::Label, 8, 22, 30, 8, "Left", ui::kCentre | ui::kNoWrap},
        {1174, ControlKind::Label, 41, 22, 30, 8, "Right", ui::kCentre | ui::kNoWrap},
        {1175, ControlKind::Label, 80, 12, 80, 8, "Inter-channel leakage", ui::kNoWrap},
        {1183, ControlKind::Label, 90, 22, 26, 8, "L <-- R", ui::kCentre | ui::kNoWrap},
        {1184, ControlKind::Label, 123, 22, 26, 8, "L --> R", ui::kCentre | ui::kNoWrap},
        {1185, ControlKind::Label, 33, 32, 13, 8, "0", ui::kCentre | ui::kNoWrap},
        {1186, ControlKind::Label, 33, 50, 13, 8, "-5", ui::kCentre | ui::kNoWrap},
        {1187, ControlKind::Label, 33, 68, 13, 8, "-10", ui::kCentre | ui::kNoWrap},
        {1188, ControlKind::Label, 33, 86, 13, 8, "-15", ui::kCentre | ui::kNoWrap},
        {1190, ControlKind::Label, 33, 104, 13, 8, "-20", ui::kCentre | ui::kNoWrap},
        {1191, ControlKind::Label, 33, 122, 13, 8, "-25", ui::kCentre | ui::kNoWrap},
        {1192, ControlKind::Label, 33, 140, 13, 8, "-30", ui::kCentre | ui::kNoWrap},
        {1193, ControlKind::Label, 81, 52, 79, 8, "Distortion (clipping?)", ui::kNoWrap},
        {1194, ControlKind::Label, 87, 62, 29, 8, "Left", ui::kCentre | ui::kNoWrap},
        {1195, ControlKind::Label, 121, 62, 30, 8, "Right", ui::kCentre | ui::kNoWrap},
        {1196, ControlKind::Label, 100, 96, 38, 8, "SUMMARY", ui::kNoWrap},
        {1023, ControlKind::Edit, 10, 150, 29, 12, "", ui::kReadOnly},
        {1031, ControlKind::Edit, 40, 150, 28, 12, "", ui::kReadOnly},
        {1197, ControlKind::Label, 12, 168, 64, 8, "Should be  -1 dB", ui::kNoWrap},
        {1198, ControlKind::Label, 24, 176, 36, 8, "(approx.)", ui::kNoWrap},
        {1125, ControlKind::Edit, 82, 132, 74, 52, "", ui::kMultiLine | ui::kReadOnly},
        {1126, ControlKind::Edit, 8, 192, 149, 23, "", ui::kMultiLine | ui::kReadOnly},
        {1, ControlKind::DefButton, 21, 224, 56, 14, "Start test"},
        {2, ControlKind::Button, 87, 224, 56, 14, "Cancel"},
    }};

// Label 1172 and button 1 also occur in the template above; ids need to be unique only within one
// window.
const ui::DialogTemplate kStatCalExtTemplate{
    1368, 156, 58, "Adjusting levels", ui::kCaption | ui::kModalFrame | ui::kCentred,
    {
        {1172, ControlKind::Label, 6, 6, 144, 28,
         "The calibration signal is being played now. Press Done after you adjust levels."},
        {1, ControlKind::DefButton, 53, 37, 50, 14, "Done"},
    }};

// The colours hold red in the low byte and blue in the third, the reverse of the usual RRGGBB
// notation.
constexpr CLevelMeter::Colour kLampRed = 0x0000FF;      // RGB(255, 0, 0)
constexpr CLevelMeter::Colour kLampDarkRed = 0x000060;  // RGB(96, 0, 0)
constexpr CLevelMeter::Colour kLampGreen = 0x00FF00;    // RGB(0, 255, 0)

// A child that covers the client area, takes no input and draws only what its painter draws.
class MeterLayer : public QWidget {
public:
    MeterLayer(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), paint_(std::move(paint))
    {
        // The layer lies above the buttons and edits as well, so without this it would take the
        // clicks meant for them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Keeps the layer out of the keyboard's tab order.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Nothing is filled before the painter runs, so the controls below stay visible wherever
        // no bar or lamp is drawn.
        QPainter dc(this);
        paint_(dc);
    }

private:
    std::function<void(QPainter&)> paint_;
};

// Takes the rectangle as left, top, right, bottom, the order of the lamp tables in the class.
void PaintLamp(CLevelMeter& lamp, QPainter& dc, const int (&r)[4], CLevelMeter::Colour colour)
{
    lamp.PaintSolid(dc, r[0], r[1], r[2], r[3], colour);
}

}  // namespace

CStatCalDlg::CStatCalDlg(CWnd* parent, OpenSlot openFlag, int* result)
    : CModelessDlg(kStatCalTemplate, parent, std::move(openFlag), result)
{
    // The member initialiser has already run, so the built-in hint is what TextOr receives beside
    // text number 499.
    adviceText = TextOr(499, adviceText.c_str());
}

bool CStatCalDlg::OnInitDialog()
{
    CModelessDlg::OnInitDialog();
    ApplyLanguage();
    // The advice and the latency line wrap inside their boxes, as the classic multi-line edits
    // without a horizontal scroll bar do.
    for (int id : {1125, 1126})
        if (auto* edit = Item<QPlainTextEdit>(id))
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The layer is a child of this window and is deleted with it, so the captured this stays valid
    // for as long as the layer can paint.
    meterLayer_ = new MeterLayer(this, [this](QPainter& dc) { PaintMeters(dc); });
    // The layer's own origin falls on the client origin, so PaintMeters can use the client pixel
    // positions of the class unchanged.
    meterLayer_->setGeometry(QRect(ClientOrigin(), TemplateClientSize()));
    // Must come above the controls made earlier, or the group frame would be drawn over the
    // meters.
    meterLayer_->raise();
    meterLayer_->show();
    return true;
}

void CStatCalDlg::ApplyLanguage()
{
    SetWindowText(Text(102));
    // These ids have gaps and need a list: entry 3, label 1175, gets text 106. The order must
    // match texts 103 to 108. The scale labels 1185 to 1192 are plain numbers and keep their
    // template text.
    const int firstLabels[] = {1172, 1173, 1174, 1175, 1183, 1184};
    for (int i = 0; i < 6; ++i)
        SetDlgItemText(firstLabels[i], Text(103 + i));
    // Here both ranges run without gaps: labels 1193 to 1198 get texts 109 to 114.
    for (int i = 0; i < 6; ++i)
        SetDlgItemText(1193 + i, Text(109 + i));
    SetDlgItemText(ui::IDOK, Text(115));
    SetDlgItemText(ui::IDCANCEL, Text(116));
}

// ties each text member to its edit box; ShowRound relies on it to bring new texts to the screen
// through UpdateData(false).
void CStatCalDlg::DoDataExchange(ui::DataExchange& dx)
{
    ui::ExchangeText(dx, 1023, leftLevelText);
    ui::ExchangeText(dx, 1031, rightLevelText);
    ui::ExchangeText(dx, 1125, adviceText);
    ui::ExchangeText(dx, 1126, infoText);
}

void CStatCalDlg::ShowRound(const LevelRound& round)
{
    leftLevelText = round.leftLevelText;
    rightLevelText = round.rightLevelText;
    adviceText = round.adviceText;
    infoText = round.infoText;
    // The levels are only stored here. The meters receive them in PaintMeters, so a round that
    // arrives before the next repaint replaces the one before it.
    barLevelLeft = round.barLevelLeft;
    barLevelRight = round.barLevelRight;
    leakageLamps = round.leakageLamps;
    distortionLamps = round.distortionLamps;
    summaryLamp = round.summaryLamp;
    // Refreshes the text boxes only; the bars and lamps need the repaint that follows.
    UpdateData(false);
    RepaintNow();
}

void CStatCalDlg::PaintMeters(QPainter& dc)
{
    leftBar.SetLevel(barLevelLeft);
    rightBar.SetLevel(barLevelRight);
    leftBar.Paint(dc, kLeftBarX, kBarTop, kLeftBarX + kBarWidth, 0, false);
    rightBar.Paint(dc, kRightBarX, kBarTop, kRightBarX + kBarWidth, 0, false);
    // Index 0 is the lamp at x = 150 and index 1 the one at x = 192, for the leakage pair above
    // and the distortion pair below. A lamp without a fault stays visible in dark red.
    for (int i = 0; i < 2; ++i) {
        PaintLamp(lamp, dc, kLeakageLamps[i], leakageLamps[i] ? kLampRed : kLampDarkRed);
        PaintLamp(lamp, dc, kDistortionLamps[i], distortionLamps[i] ? kLampRed : kLampDarkRed);
    }
    // Unlike the fault lamps this one is bright in both states: green when set, red when not. It
    // therefore starts red, since summaryLamp is false until a round sets it.
    PaintLamp(lamp, dc, kSummaryLamp, summaryLamp ? kLampGreen : kLampRed);
}

CStatCalExt::CStatCalExt(CWnd* parent, OpenSlot openFlag)
    : CModelessDlg(kStatCalExtTemplate, parent, std::move(openFlag), nullptr)
{
}

// The texts are set after the base call, replacing the English ones of the template.
bool CStatCalExt::OnInitDialog()
{
    CModelessDlg::OnInitDialog();
    SetWindowText(Text(205));
    SetDlgItemText(1172, Text(206));
    SetDlgItemText(ui::IDOK, Text(207));
    return true;
}
