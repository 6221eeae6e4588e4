/*
 * Keeps at most one Qt translator installed and exchanges it when the language changes.
 * LoadQtTranslations first takes out the old one, then finds the QLocale language by its English
 * name and stores the new translator only once its file has loaded.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <optional>

namespace {

std::unique_ptr<QTranslator>& Installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// The language whose English name is name ("Russian"); none for an unknown name.
std::optional<QLocale::Language> LanguageNamed(const std::string& name)
{
    const QString wanted = QString::fromStdString(name);
    for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = static_cast<QLocale::Language>(l);
        if (QLocale::languageToString(language).compare(wanted, Qt::CaseInsensitive) == 0)
            return language;
    }
    return std::nullopt;
}

}  // namespace

void ResetQtTranslations()
{
    if (Installed()) {
        // removeTranslator needs the object alive, so the reset has to follow it.
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
}

bool LoadQtTranslations(const std::string& languageName)
{
    ResetQtTranslations();
    const std::optional<QLocale::Language> language = LanguageNamed(languageName);
    // English needs no file, so false here is not a failure.
    if (!language || *language == QLocale::English)
        return false;
    auto translator = std::make_unique<QTranslator>();
    // qtbase_<language>.qm holds the texts of the widgets and dialogs the program uses.
    if (!translator->load(QLocale(*language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // installTranslator does not take ownership; the static pointer keeps the translator alive
    // while Qt uses it.
    Installed() = std::move(translator);
    return true;
}
