/*
 * Fetches language entries by number and shows them, either as the caption and control texts of a
 * window or as a message box through the global options object.
 */
#include "results/DialogTexts.h"

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "platform/ui/Wnd.h"

void ApplyLanguageTexts(CWnd& window, int captionEntry, std::initializer_list<std::pair<int, int>> items)
{
    window.SetWindowText(Text(captionEntry));
    for (const auto& [id, entry] : items)
        window.SetDlgItemText(id, Text(entry));
}

void InformUser(int entry) { g_options.ReportError(Text(entry), Text(334), MB_ICONINFORMATION); }

void WarnUser(int entry) { g_options.ReportError(Text(entry), Text(334), MB_ICONWARNING); }
