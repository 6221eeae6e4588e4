#pragma once
// CAvailModesDlg: the result of the probe of supported modes (template 137): a read-only table
// of five sample formats (rows) by four rates (columns), each cell "D" (full duplex), "P"
// (playback), "R" (recording), "P,R" (playback and recording each alone) or "-" (neither), with
// a legend and OK. The probe sets the 20 texts before it runs the dialog modally.
#include <array>
#include <string>

#include "platform/ui/DialogWindow.h"

class CAvailModesDlg : public CDialogWindow {
public:
    explicit CAvailModesDlg(CWnd* parent = nullptr);

    static constexpr int kTemplateId = 137;
    static constexpr int kFormats = 5;
    static constexpr int kRates = 4;
    // The edit control of format f (8, 16, 24, 32, float) and rate r (44.1, 48, 96, 192 kHz).
    static constexpr int kCellIds[kFormats][kRates] = {{1023, 1025, 1027, 1060},
                                                       {1029, 1031, 1033, 1062},
                                                       {1035, 1037, 1039, 1064},
                                                       {1042, 1045, 1047, 1067},
                                                       {1050, 1052, 1055, 1070}};
    static const ui::DialogTemplate& Template();

    // cells[f][r]: the text of format f at rate r.
    std::array<std::array<std::string, kRates>, kFormats> cells;

    void ApplyLanguage();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};
