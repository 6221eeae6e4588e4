/*
 * Builds two modal dialogs for the same three texts from one layout function, which takes the
 * template number, the caption and an extra edit style. The saving dialog lets the user edit the
 * texts and checks their length; the loading dialog shows them read-only and matters only for its
 * answer. That answer reaches the results-file code through a callback, which has to be installed
 * before a file is read.
 */
#include "results/SavFileDialogs.h"

#include "engine/slots/ResultsFile.h"
#include "results/DialogTexts.h"

using ui::ControlKind;

namespace {

// Both dialogs use these ids, so a change here affects both layouts, their language texts and
// their data exchange.
constexpr int kDeviceLabel = 1172;
constexpr int kConditionsLabel = 1173;
constexpr int kCommentsLabel = 1174;
constexpr int kDeviceEdit = 1072;
constexpr int kConditionsEdit = 1074;
constexpr int kCommentsEdit = 1077;

constexpr ui::Anchor kTop{0, 0};
constexpr ui::Anchor kTopRight{100, 0};
constexpr ui::Anchor kBottomRight{100, 100};
constexpr ui::Anchor kBottomCentre{50, 100};

// The layout both dialogs share; editStyle adds to the edits' own styles.
ui::DialogTemplate HeaderTemplate(int id, const char* caption, unsigned editStyle)
{
    // The two anchors at the end of an entry set how it follows resizing: the one-line edits grow
    // in width, the comments edit in both directions, and the buttons keep their size and stay at
    // the bottom centre.
    return ui::DialogTemplate{
        id, 250, 110, caption, ui::kCaption | ui::kCentred | ui::kModalFrame | ui::kResizable,
        {
            {kDeviceLabel, ControlKind::Label, 7, 9, 94, 9, "Soundcard/device name:", ui::kNoWrap},
            {kDeviceEdit, ControlKind::Edit, 104, 7, 139, 12, "", editStyle, kTop, kTopRight},
            {kConditionsLabel, ControlKind::Label, 7, 25, 94, 9, "Testing conditions:", ui::kNoWrap},
            {kConditionsEdit, ControlKind::Edit, 104, 23, 139, 12, "", editStyle, kTop, kTopRight},
            {kCommentsLabel, ControlKind::Label, 7, 41, 94, 9, "Comments:", ui::kNoWrap},
            {kCommentsEdit, ControlKind::Edit, 104, 39, 139, 44, "", editStyle | ui::kMultiLine | ui::kWantReturn,
             kTop, kBottomRight},
            {ui::IDOK, ControlKind::DefButton, 68, 90, 50, 14, "OK", ui::kNoStyle, kBottomCentre, kBottomCentre},
            {ui::IDCANCEL, ControlKind::Button, 132, 90, 50, 14, "Cancel", ui::kNoStyle, kBottomCentre, kBottomCentre},
        }};
}

}  // namespace

const ui::DialogTemplate& CSavedSAVFileDlg::Template1355()
{
    // Built on the first call and kept for the whole run, so the reference handed to the base
    // class outlives each dialog.
    static const ui::DialogTemplate t = HeaderTemplate(1355, "Saving test results", ui::kNoStyle);
    return t;
}

CSavedSAVFileDlg::CSavedSAVFileDlg(CWnd* parent) : CDialogWindow(Template1355(), parent) {}

bool CSavedSAVFileDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    // Pairs a control with a language entry, for example the device label with 140. The edits are
    // left out because they hold the user's texts.
    ApplyLanguageTexts(*this, 139,
                       {{kDeviceLabel, 140}, {kConditionsLabel, 141}, {kCommentsLabel, 142}, {ui::IDOK, 143}, {ui::IDCANCEL, 144}});
    return true;
}

void CSavedSAVFileDlg::DoDataExchange(ui::DataExchange& dx)
{
    ui::ExchangeText(dx, kDeviceEdit, deviceName);
    // Follows directly on the exchange of its own field, as it checks the value just read. 49 is
    // both the character and the byte limit, so 30 characters of two bytes each are already too
    // long.
    ui::ValidateMaxCharsAndBytes(dx, deviceName, kSavTextMaxChars, kSavTextMaxChars);
    ui::ExchangeText(dx, kConditionsEdit, conditions);
    ui::ValidateMaxCharsAndBytes(dx, conditions, kSavTextMaxChars, kSavTextMaxChars);
    ui::ExchangeText(dx, kCommentsEdit, comments);
    ui::ValidateMaxCharsAndBytes(dx, comments, kSavTextMaxChars, kSavTextMaxChars);
}

const ui::DialogTemplate& COpenedSAVFileDlg::Template153()
{
    static const ui::DialogTemplate t = HeaderTemplate(153, "Load test results?", ui::kReadOnly);
    return t;
}

COpenedSAVFileDlg::COpenedSAVFileDlg(CWnd* parent) : CDialogWindow(Template153(), parent) {}

bool COpenedSAVFileDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    ApplyLanguageTexts(*this, 133,
                       {{kDeviceLabel, 134}, {kConditionsLabel, 135}, {kCommentsLabel, 136}, {ui::IDOK, 137}, {ui::IDCANCEL, 138}});
    return true;
}

// Needs no length checks, since the user cannot change read-only edits.
void COpenedSAVFileDlg::DoDataExchange(ui::DataExchange& dx)
{
    ui::ExchangeText(dx, kCommentsEdit, comments);
    ui::ExchangeText(dx, kDeviceEdit, deviceName);
    ui::ExchangeText(dx, kConditionsEdit, conditions);
}

void InstallSavHeaderDialog()
{
    SetSavHeaderConfirmation([](const SavHeaderTexts& texts) {
        COpenedSAVFileDlg dialog;
        // The texts go in before DoModal, which shows what the members hold. Any result other than
        // OK returns false.
        dialog.comments = texts.comments;
        dialog.deviceName = texts.device;
        dialog.conditions = texts.conditions;
        return dialog.DoModal() == ui::IDOK;
    });
}
