/*
 * Puts the shown name into language text 582 through FormatText.
 */
#include "app/DeviceText.h"

#include "core/LanguageTexts.h"

std::string JackServerSilentText(const std::string& shownName) { return FormatText(582, "%s", shownName.c_str()); }
