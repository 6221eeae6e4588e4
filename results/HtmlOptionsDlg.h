#pragma once
// CHTMLOptionsDlg: "HTML report options", asked before every HTML report: the device name, the
// sampling mode, the testing conditions and comments written into the report, the report's
// language and its style. Modal, built on the caller's stack, read after OK.
#include <string>

#include "platform/ui/DialogWindow.h"

namespace htmloptions {
constexpr int kTemplateId = 1357;
constexpr int kTitlesGroup = 1169;
constexpr int kOptionsGroup = 1170;
constexpr int kDeviceLabel = 1172;
constexpr int kModeLabel = 1173;
constexpr int kConditionsLabel = 1174;
constexpr int kCommentsLabel = 1175;
constexpr int kLanguageLabel = 1183;
constexpr int kStyleLabel = 1184;
constexpr int kDeviceEdit = 1072;
constexpr int kConditionsEdit = 1074;
constexpr int kCommentsEdit = 1077;
constexpr int kModeEdit = 1080;
constexpr int kLanguageList = 1097;
constexpr int kStyleList = 1099;
}  // namespace htmloptions

class CHTMLOptionsDlg : public CDialogWindow {
public:
    explicit CHTMLOptionsDlg(CWnd* parent = nullptr);
    static const ui::DialogTemplate& Template1357();

    int fixedDevice = 0;  // nonzero: the device field shows language entry 160, disabled
    std::string comments;
    int language = -1;  // 0 English, 1 Russian
    std::string deviceName;
    std::string fileName;  // the proposed file name is made from it
    int style = -1;        // 0 coloured, 1 white background
    std::string conditions;
    std::string samplingMode;

    // The caption and the texts of the labels, group boxes and buttons from the language texts.
    void ApplyLanguage();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};
