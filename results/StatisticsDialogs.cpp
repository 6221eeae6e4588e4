/*
 * Turns the formatted texts of one result into a small window. A kind selects a class, each class
 * hands its base a template and the ids of that template's edits, and the base pairs the id at
 * index i with texts[i]. OpenStatisticsDialog works in a fixed order: make the object, copy the
 * texts, create the window, show it. It reaches the engine as an installed opener, so
 * InstallStatisticsWindows has to run before the engine can use it.
 */
#include "results/StatisticsDialogs.h"

#include <QLineEdit>
#include <cassert>
#include <utility>

#include "platform/ui/DataExchange.h"
#include "platform/ui/TextFit.h"
#include "results/ShowNcWindow.h"
#include "results/StatisticsTemplates.h"

CStatisticsDlg::CStatisticsDlg(const ui::DialogTemplate& dialogTemplate, std::vector<int> editIds)
    : CModelessDlg(dialogTemplate, nullptr, nullptr, nullptr), editIds_(std::move(editIds))
{
    // More ids than texts would make DoDataExchange index past the array's end; the longest list
    // here has eight.
    assert(editIds_.size() <= texts.size());
}

void CStatisticsDlg::DoDataExchange(ui::DataExchange& dx)
{
    for (std::size_t i = 0; i < editIds_.size(); ++i) {
        // With the six crosstalk ids, texts[1] goes to edit 1025 and texts[3] to edit 1031, the
        // top of the right column.
        ui::ExchangeText(dx, editIds_[i], texts[i]);
        // A figure wider than its edit would scroll and lose its sign or its last digits: it is
        // drawn smaller instead.
        if (!dx.saveAndValidate)
            ui::FitEditText(Item<QLineEdit>(editIds_[i]));
    }
}

CStatCTDlg::CStatCTDlg() : CStatisticsDlg(stats::kCrosstalkTemplate, {1023, 1025, 1027, 1031, 1033, 1035}) {}

CStatDRDlg::CStatDRDlg() : CStatisticsDlg(stats::kDynamicRangeTemplate, {1023, 1025, 1029, 1031, 1033, 1037}) {}

// Both templates number their two edits alike, so one id list serves either.
CStatFRDlg::CStatFRDlg(bool setOfTones)
    : CStatisticsDlg(setOfTones ? stats::kThdSetOfTonesTemplate : stats::kFrequencyResponseTemplate, {1023, 1025})
{
}

CStatIMDDlg::CStatIMDDlg() : CStatisticsDlg(stats::kImdTemplate, {1023, 1025, 1031, 1033}) {}

CStatImdSweptDlg::CStatImdSweptDlg() : CStatisticsDlg(stats::kImdSweptTemplate, {1023, 1025, 1027, 1031, 1033, 1035}) {}

CStatNoiseDlg::CStatNoiseDlg()
    : CStatisticsDlg(stats::kNoiseTemplate, {1023, 1025, 1027, 1029, 1031, 1033, 1035, 1037})
{
}

CStatTHDDlg::CStatTHDDlg() : CStatisticsDlg(stats::kThdTemplate, {1023, 1025, 1027, 1031, 1033, 1035}) {}

CStatisticsDlg* NewStatisticsDialog(StatisticsKind kind)
{
    switch (kind) {
    case StatisticsKind::kCrosstalk:
        return new CStatCTDlg();
    case StatisticsKind::kDynamicRange:
        return new CStatDRDlg();
    case StatisticsKind::kFrequencyResponse:
        return new CStatFRDlg(false);
    case StatisticsKind::kThdSetOfTones:
        return new CStatFRDlg(true);
    case StatisticsKind::kImd:
        return new CStatIMDDlg();
    case StatisticsKind::kImdSwept:
        return new CStatImdSweptDlg();
    case StatisticsKind::kNoise:
        return new CStatNoiseDlg();
    case StatisticsKind::kThd:
        return new CStatTHDDlg();
    }
    // Reached by a value outside the cases above; OpenStatisticsDialog then opens nothing.
    return nullptr;
}

void OpenStatisticsDialog(CWnd* parent, const StatisticsTexts& texts)
{
    CStatisticsDlg* dialog = NewStatisticsDialog(texts.kind);
    if (dialog == nullptr)
        return;
    dialog->texts = texts.fields;
    // From here on the window owns itself: it is deleted when its window is destroyed.
    if (!dialog->Create(parent)) {
        // There is no window whose destruction would free the object, so it is freed here.
        delete dialog;
        return;
    }
    ShowNcWindow(dialog, ui::SW_SHOWNORMAL);
}

void InstallStatisticsWindows()
{
    SetStatisticsWindowOpener(OpenStatisticsDialog);
}
