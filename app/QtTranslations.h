#pragma once
// Qt's own texts (the buttons of message boxes, the file chooser's labels and buttons) in the
// program's language: Qt's translations for that language are loaded where the system has them
// (on Debian the package qt6-translations-l10n). English, and a language the system has no
// translations for, keep Qt's English texts. UI thread only; needs a QCoreApplication.
#include <string>

// languageName is the language file's name, an English language name ("Russian"). Replaces the
// translations loaded before; true when translations for the language were loaded.
bool LoadQtTranslations(const std::string& languageName);

// For tests: Qt's English texts again.
void ResetQtTranslations();
