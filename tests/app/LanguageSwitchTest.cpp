// Languages of the main window: the stored choice, switching from the options tree, and the
// start without any language file.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RecentFolderFileDialog.h"
#include "platform/profile/Profile.h"
#include "results/ResultsDlg.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

// Texts of both language files, read from the files by hand.
struct Texts {
    const char* deviceGroup;     // entry 2
    const char* resetButton;     // entry 5
    const char* saveWavRow;      // entry 12
    const char* languageRow;     // entry 45
    const char* loopbackTip;     // entry 88
    const char* thdMethodItem;   // entry 84
};
// Typed in by hand, so that the checks do not depend on the loading code they test.
const Texts kEnglish{"Sound devices and format", "Reset to defaults", "Save resulting WAV file", "Language",
                     "Run the tests in loop-back mode (play and record at once)", "All harmonics + noise"};
const Texts kRussian{"Звуковые устройства и формат", "Сбросить настройки", "Сохранять записанный WAV-файл", "Язык",
                     "Запустить тесты в режиме петли (воспроизведение и запись одновременно)",
                     "Все гармоники + шум"};

// Position in the loaded list of language names, or -1 if absent; the comparison is
// case-sensitive. Call it after Open, as the list depends on the files in the language folder.
// Asking by name keeps the tests valid when a folder holds additional files.
int LanguagePosition(const char* name)
{
    for (int i = 0; i < LanguageCount; ++i)
        if (std::string(LanguageNames[i]) == name)
            return i;
    return -1;
}

class LanguageTest : public MainWindowTest {
protected:
    // Samples each kind of text the window shows: a group title, a button, row captions of the
    // options tree, a tooltip and the chosen value of a list row. A kind left out of the language
    // change would keep its old text and fail here.
    void ExpectTexts(const Texts& t)
    {
        EXPECT_EQ(window->GetDlgItemText(kDeviceGroup), t.deviceGroup);
        EXPECT_EQ(window->GetDlgItemText(kResetDefaults), t.resetButton);
        EXPECT_EQ(window->OptionsTree()->Caption(Row(0, 0)), t.saveWavRow);
        EXPECT_EQ(window->OptionsTree()->Caption(Row(3, 10)), t.languageRow);
        EXPECT_EQ(window->GetDlgItem(kLoopbackRun)->toolTip().toStdString(), t.loopbackTip);
        EXPECT_EQ(ValueText(12, 7), t.thdMethodItem);
    }
};

TEST_F(LanguageTest, SwitchingTheLanguageRowChangesTheCaptionsBothWays)
{
    Open();
    ExpectTexts(kEnglish);
    // Copied before the switch, to be compared again after the return to English.
    const std::vector<std::string> optimisationItems = Cell(0, 4).items;
    EXPECT_EQ(optimisationItems, (std::vector<std::string>{"Automatic", "Pentium", "Pentium with MMX", "Pentium Pro",
                                                           "Pentium II", "Pentium III (SSE)"}));
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), LanguagePosition("Russian")));
    ExpectTexts(kRussian);
    // The processor code-path items follow the language too, keeping the choice.
    EXPECT_EQ(Cell(0, 4).items, (std::vector<std::string>{"Автоматически", "Pentium", "Pentium с MMX", "Pentium Pro",
                                                           "Pentium II", "Pentium III (SSE)"}));
    EXPECT_EQ(ValueText(0, 4), "Автоматически");
    // The window title is the same text while Russian is loaded.
    EXPECT_EQ(window->GetWindowText(), "Corvatone Audio Analyzer 6.4.1");
    // What the rate list says for a pair of devices that offers no rate.
    const auto noRate = [this] { return window->Item<QComboBox>(kSampleRate)->placeholderText().toStdString(); };
    // Open() gives no devices here, so there is no rate to offer and the list's placeholder is
    // what can be read.
    EXPECT_EQ(noRate(), "нет");
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), LanguagePosition("English")));
    ExpectTexts(kEnglish);
    EXPECT_EQ(noRate(), "none");
    EXPECT_EQ(Cell(0, 4).items, optimisationItems);
}

// Qt's own dialogs follow: the buttons of message boxes and the file chooser's title.
TEST_F(LanguageTest, QtsOwnTextsFollowTheLanguage)
{
    const QString qmFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Without Qt's own translation file its dialogs would stay English whatever the program does,
    // so the test is skipped rather than failed.
    if (!QFile::exists(qmFolder + "/qtbase_ru.qm"))
        GTEST_SKIP() << "Qt's Russian translations are not installed (qt6-translations-l10n)";
    // Builds new widgets on each call, because they take their texts when they are created.
    // Neither is shown; the ampersand in a text marks its shortcut letter.
    const auto qtTexts = [] {
        QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
        ui::RecentFolderFileDialog chooser(ui::FileDialogRequest{}, nullptr);
        return std::vector<std::string>{buttons.button(QDialogButtonBox::Cancel)->text().toStdString(),
                                        buttons.button(QDialogButtonBox::Yes)->text().toStdString(),
                                        chooser.windowTitle().toStdString()};
    };
    // Taken before the window is opened, while no language has been loaded, and used as the
    // reference for the switch back.
    const std::vector<std::string> english = qtTexts();
    EXPECT_EQ(english, (std::vector<std::string>{"Cancel", "&Yes", "Open"}));
    WriteProfileString("TestOptions", "Language", "Russian");
    Open();
    EXPECT_EQ(qtTexts(), (std::vector<std::string>{"Отмена", "&Да", "Открыть"}));
    // Russian came from the stored choice at the start; now the tree switches away from it and
    // back, so both ways of loading a language reach Qt's texts.
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), LanguagePosition("English")));
    EXPECT_EQ(qtTexts(), english);
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), LanguagePosition("Russian")));
    EXPECT_EQ(qtTexts()[0], "Отмена");
}

TEST_F(LanguageTest, OpenResultsWindowTakesTheNewLanguageToo)
{
    Open();
    auto* results = new CResultsDlg(window.get(), &window->resultsWindow);
    results->Create(window.get());
    // The window was made by hand, so the main window's pointer to it is filled by hand too,
    // before the language changes.
    window->resultsWindow = results;
    EXPECT_EQ(results->GetWindowText(), "Test results");
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), LanguagePosition("Russian")));
    EXPECT_EQ(results->GetWindowText(), "Результаты тестов");
    // Destroyed with its owner; its open slot is cleared.
    Destroy();
}

TEST_F(LanguageTest, LanguageRowEditorLoadsTheChosenLanguage)
{
    Open();
    window->show();
    CTreeGridWnd& tree = *window->OptionsTree();
    // The row lies far down the tree; it is brought into view so that its editor opens on a
    // visible item.
    tree.scrollToItem(Row(3, 10));
    tree.editItem(Row(3, 10), 1);
    QComboBox* editor = nullptr;
    // Runs the event loop until the editor exists. Item views make their editors children of the
    // viewport, so it is searched for there.
    QTRY_VERIFY((editor = tree.viewport()->findChild<QComboBox*>()) != nullptr);
    ASSERT_NE(editor, nullptr);
    editor->setCurrentIndex(LanguagePosition("Russian"));
    // setCurrentIndex alone does not count as a user's choice; activated is the signal that a pick
    // from the list would send.
    emit editor->activated(editor->currentIndex());
    // Waits instead of checking at once, since the new language may arrive through the event loop.
    QTRY_VERIFY(window->GetDlgItemText(kDeviceGroup) == kRussian.deviceGroup);
    EXPECT_EQ(window->GetDlgItemText(kDeviceGroup), kRussian.deviceGroup);
    EXPECT_EQ(Cell(3, 10).selected, LanguagePosition("Russian"));
}

TEST_F(LanguageTest, StoredLanguageIsLoadedAndWrittenBackByName)
{
    WriteProfileString("TestOptions", "Language", "Russian");
    Open();
    ExpectTexts(kRussian);
    EXPECT_EQ(window->languageIndex, LanguagePosition("Russian"));
    // Switched away from the stored value first: if Russian were still chosen, finding it in the
    // profile would not prove that anything was written.
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), LanguagePosition("English")));
    Destroy();
    EXPECT_EQ(StoredString("TestOptions", "Language"), "English");
}

TEST_F(LanguageTest, UnknownStoredLanguageSelectsTheFirstFile)
{
    // One name matches no file, the other differs from a shipped name only in case. Both must end
    // at the first position.
    for (const char* stored : {"Klingon", "english"}) {
        SCOPED_TRACE(stored);
        // Written anew in each round, because closing the window stores a language name of its
        // own.
        WriteProfileString("TestOptions", "Language", stored);
        Open();
        EXPECT_EQ(window->languageIndex, 0);
        EXPECT_EQ(Cell(3, 10).selected, 0);
        Destroy();
    }
}

TEST_F(LanguageTest, NoLanguageFileShowsTheMessageAndEndsWithExitCodeOne)
{
    testsupport::TempDir empty;
    // The folder exists but holds no file, so there is not even an English text to fall back on.
    Open({}, {}, false, empty.path().string());
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, "Error load language file!");
    EXPECT_EQ(boxes->Calls()[0].caption, "Warning");
    EXPECT_EQ(boxes->Calls()[0].flags, ui::MB_ICONWARNING);
    // The message has no owner because it comes before there is a window to own it.
    EXPECT_EQ(boxes->Calls()[0].owner, nullptr);
    EXPECT_EQ(window->ExitCode(), 1);
    EXPECT_FALSE(window->isVisible());
    Destroy();
    // The window never came up: nothing was stored.
    EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
}

// A language folder with the shipped files, an empty file and a file holding only the first ten
// Russian entries.
class LanguageFileProblemTest : public LanguageTest {
protected:
    // Works on copies in a temporary folder, so the shipped files stay untouched. The order of the
    // files in the list is not assumed; the tests look positions up by name.
    void SetUp() override
    {
        LanguageTest::SetUp();
        // Sends the messages of GlobalOptions through the program's message boxes, where the tests
        // can count them.
        GlobalOptions::SetMessageSink(
            [](const char* text, const char* caption, unsigned flags) { return ui::ReportMessage(text, caption, flags); });
        const std::filesystem::path source = SourceLanguageFolder();
        for (const char* name : {"English.lng", "Russian.lng"})
            std::filesystem::copy_file(source / name, folder.path() / name);
        // Opening the stream for writing already creates the file, with a length of zero.
        std::ofstream(folder.path() / "Empty.lng", std::ios::binary).flush();
        std::ifstream in(source / "Russian.lng", std::ios::binary);
        const std::string russian((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t end = 0;
        // Each entry stands between two quotes, so twenty quotes make ten entries. The search
        // resumes one past the last hit, which leaves end just behind the closing quote of entry 9
        // and cuts the file between entries, not inside one.
        for (int quotes = 0; quotes < 20; ++quotes)
            end = russian.find('"', end) + 1;
        std::ofstream(folder.path() / "Partial.lng", std::ios::binary) << russian.substr(0, end);
    }
    // The folder is resolved to its canonical path, as a temporary folder can be reached through a
    // symbolic link and the message must match character for character.
    std::string PathOf(const char* name) const
    {
        return (std::filesystem::canonical(folder.path()) / (std::string(name) + ".lng")).string();
    }

    testsupport::TempDir folder;
};

TEST_F(LanguageFileProblemTest, EmptyFileIsRefusedOnceAndTheLanguageStays)
{
    Open({}, {}, false, folder.path().string());
    ExpectTexts(kEnglish);
    EXPECT_TRUE(boxes->Calls().empty());
    // The editor's choice is refused: the row goes back to English.
    EXPECT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), LanguagePosition("Empty")));
    // Putting the row back to English must not cause a second message.
    ASSERT_EQ(boxes->Calls().size(), 1u);
    // FormatText takes entry 525 in the language now loaded, so the expected text is the English
    // one.
    EXPECT_EQ(boxes->Calls()[0].text, FormatText(525, "%s", PathOf("Empty").c_str()));
    EXPECT_EQ(boxes->Calls()[0].caption, "Warning");
    ExpectTexts(kEnglish);
    EXPECT_EQ(Cell(3, 10).selected, LanguagePosition("English"));
    Destroy();
    // The refused name must not reach the profile, or the next start would meet it again.
    EXPECT_EQ(StoredString("TestOptions", "Language"), "English");
}

TEST_F(LanguageFileProblemTest, RefusedStoredLanguageStartsInEnglish)
{
    WriteProfileString("TestOptions", "Language", "Empty");
    Open({}, {}, false, folder.path().string());
    // Told once the window is up, in the language it came up in.
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, FormatText(525, "%s", PathOf("Empty").c_str()));
    EXPECT_EQ(boxes->Calls()[0].caption, "Warning");
    // Unlike the start with no language file, there is a window to own the message, and the exit
    // code stays 0 because the program goes on.
    EXPECT_NE(boxes->Calls()[0].owner, nullptr);
    EXPECT_EQ(window->ExitCode(), 0);
    EXPECT_EQ(window->languageIndex, LanguagePosition("English"));
    EXPECT_EQ(Cell(3, 10).selected, LanguagePosition("English"));
    ExpectTexts(kEnglish);
}

TEST_F(LanguageFileProblemTest, PartialFileIsToldOnceAndMissingTextsAreEnglish)
{
    Open({}, {}, false, folder.path().string());
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), LanguagePosition("Partial")));
    ASSERT_EQ(boxes->Calls().size(), 1u);
    // Entry 524 takes the path and the number of missing texts: the file holds entries 0 to 9, so
    // ten fewer than the full count are missing.
    EXPECT_EQ(boxes->Calls()[0].text, FormatText(524, "%s%d", PathOf("Partial").c_str(), kLanguageTextCount - 10));
    // Entries 0-9 from the file, the rest in English: nothing is blank.
    EXPECT_EQ(window->GetDlgItemText(kDeviceGroup), kRussian.deviceGroup);
    // Entry 5 lies within the ten that were read, while the row captions below are entries 12 and
    // 45 and so come from English.
    EXPECT_EQ(window->GetDlgItemText(kResetDefaults), kRussian.resetButton);
    EXPECT_EQ(window->OptionsTree()->Caption(Row(0, 0)), kEnglish.saveWavRow);
    EXPECT_EQ(window->OptionsTree()->Caption(Row(3, 10)), kEnglish.languageRow);
    // A partial file is accepted, not refused: the row stays on it.
    EXPECT_EQ(Cell(3, 10).selected, LanguagePosition("Partial"));
}

}  // namespace
}  // namespace apptest
