#pragma once
// The statistics windows: small modeless windows that show the key numbers of one result as
// read-only texts, a row per quantity and, for two-channel values, a "Left" and a "Right"
// column. The result formats every value before the window is created; the window only shows
// its own copy of the texts and deletes itself when its window is destroyed. Captions and
// labels are the templates' English texts; no language text applies to these windows.
#include <array>
#include <string>

#include "engine/views/StatisticsWindows.h"
#include "platform/ui/ModelessDlg.h"

// The common part: one text per read-only edit, bound in the order of the edit ids (left
// column top to bottom, then right column top to bottom).
class CStatisticsDlg : public CModelessDlg {
public:
    // The edit ids of the window, in member order.
    const std::vector<int>& EditIds() const { return editIds_; }

    // One member per edit; members beyond EditIds().size() are unused. Empty at first.
    std::array<std::string, kMaxStatisticsFields> texts;

protected:
    CStatisticsDlg(const ui::DialogTemplate& dialogTemplate, std::vector<int> editIds);
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    std::vector<int> editIds_;
};

class CStatCTDlg : public CStatisticsDlg {
public:
    CStatCTDlg();
};

class CStatDRDlg : public CStatisticsDlg {
public:
    CStatDRDlg();
};

// Template 139 ("Frequency response") or 191 ("Total harmonic distortion (set of tones)").
class CStatFRDlg : public CStatisticsDlg {
public:
    explicit CStatFRDlg(bool setOfTones);
};

class CStatIMDDlg : public CStatisticsDlg {
public:
    CStatIMDDlg();
};

class CStatImdSweptDlg : public CStatisticsDlg {
public:
    CStatImdSweptDlg();
};

class CStatNoiseDlg : public CStatisticsDlg {
public:
    CStatNoiseDlg();
};

class CStatTHDDlg : public CStatisticsDlg {
public:
    CStatTHDDlg();
};

// A new window object of the class that shows a kind (caller hands it to its window: Create,
// then show; the object then owns itself).
CStatisticsDlg* NewStatisticsDialog(StatisticsKind kind);

// Opens a statistics window: new object, texts copied in, created with parent, shown.
void OpenStatisticsDialog(CWnd* parent, const StatisticsTexts& texts);

// Installs OpenStatisticsDialog as the engine's statistics-window opener (at start-up).
void InstallStatisticsWindows();
