/*
 * Checks the file dialog with its extra row of recent folders, from the filter strings to the
 * paths it returns. The fixture makes a temporary folder with a and b, an x.wav in both, and a
 * request that starts in a. Layout tests build the dialog directly, while the others call
 * RunFileDialog, which blocks, so the code that answers the dialog is queued beforehand with
 * WhenLoopRuns. NameFiltersFromPipes and NameWithTypeExtension are also tested alone, without a
 * window.
 */
#include "platform/ui/RecentFolderFileDialog.h"

#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cctype>
#include <filesystem>

using namespace uitest;
using namespace ui;
namespace fs = std::filesystem;

namespace {

class RecentFolderFileDialogTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (const char* name : {"a", "b"}) {
            std::filesystem::create_directory(temp.path() / name);
            // Opening for writing is enough to create an empty file; the dialog only needs the
            // name to exist.
            QFile f(QString::fromStdString(temp.file(std::string(name) + "/x.wav")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        request.filter = "WAV files (*.wav)|*.wav|All files (*.*)|*.*||";
        request.initialFolder = temp.file("a");
        // Folder b comes first although the dialog starts in a, so choosing entry 0 is a real
        // move.
        request.recentFolders = {temp.file("b") + "/", temp.file("a") + "/"};
    }
    // RunFileDialog creates its dialog itself, so a callback has to look it up here. It returns
    // the first visible one, which is why a test must hide its own dialog before it runs another.
    static RecentFolderFileDialog* ShownDialog()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<RecentFolderFileDialog*>(w); d && d->isVisible())
                return d;
        }
        return nullptr;
    }
    testsupport::TempDir temp;
    FileDialogRequest request;
};

TEST(NameFilters, PipeFiltersBecomeQtNameFilters)
{
    EXPECT_EQ(NameFiltersFromPipes("WAV files (*.wav)|*.wav||"), QStringList{"WAV files (*.wav)"});
    // The patterns after the pipe go into the brackets with spaces for semicolons:
    // Results|*.sav;*.sac becomes Results (*.sav *.sac).
    EXPECT_EQ(NameFiltersFromPipes("Results|*.sav;*.sac|All files|*.*||"),
              (QStringList{"Results (*.sav *.sac)", "All files (*.*)"}));
    // Brackets already in the description are replaced by the full pattern list, so *.sac is not
    // lost and *.sav not shown twice.
    EXPECT_EQ(NameFiltersFromPipes("Results (*.sav)|*.sav;*.sac||"), QStringList{"Results (*.sav *.sac)"});
    EXPECT_TRUE(NameFiltersFromPipes("").isEmpty());
}

TEST_F(RecentFolderFileDialogTest, RecentFoldersRowLinesUpWithTheFileTypeRowAndTheFileList)
{
    RecentFolderFileDialog dialog(request, nullptr);
    dialog.resize(640, 420);
    dialog.show();
    // Positions are settled only once the dialog is shown and its pending events have been
    // handled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();

    // The widgets may have different parents, so their positions are compared in the dialog's own
    // coordinates.
    auto pos = [&dialog](const QWidget* w) { return w->mapTo(&dialog, QPoint(0, 0)); };
    // These are the object names inside Qt's own file dialog. With a native dialog, or if Qt
    // renamed them, the lookups would give null and the ASSERT below would stop the test.
    const QWidget* typeLabel = dialog.findChild<QWidget*>("fileTypeLabel");
    const QWidget* typeCombo = dialog.findChild<QWidget*>("fileTypeCombo");
    const QWidget* list = dialog.findChild<QListView*>("listView");
    ASSERT_TRUE(typeLabel && typeCombo && list);
    ASSERT_TRUE(list->isVisible());
    QLabel* label = dialog.RecentFoldersLabel();
    QComboBox* combo = dialog.RecentFolders();

    EXPECT_EQ(label->text(), QStringLiteral("Recent folders:"));
    EXPECT_EQ(pos(label).x(), pos(typeLabel).x());
    EXPECT_EQ(pos(combo).x(), pos(typeCombo).x());
    // The combo's right edge ends 10 px short of the list's.
    EXPECT_EQ(pos(combo).x() + combo->width(), pos(list).x() + list->width() - 10);
    EXPECT_GE(pos(combo).y(), pos(typeCombo).y() + typeCombo->height());
    // A vertical unit is 1.625 px, so 2 units are 3.25, rounded to 3.
    EXPECT_EQ(pos(label).y(), pos(combo).y() + 3) << "the label sits 2 dialog units below the combo's top";
    // 9 * 1.625 = 14.625, rounded to 15.
    EXPECT_EQ(label->height(), 15);  // 9 units
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->itemText(0).toStdString(), temp.file("b") + "/");
}

TEST_F(RecentFolderFileDialogTest, ChoosingARecentFolderMovesThereAndKeepsTheDialogOpen)
{
    RecentFolderFileDialog dialog(request, nullptr);
    dialog.show();
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // Put there first so that the cleared name at the end can be seen to come from the move.
    name->setText("typed.wav");
    // QComboBox emits activated for a user's choice and not for a change made in code, so the
    // signal is raised by hand.
    emit dialog.RecentFolders()->activated(0);
    EXPECT_TRUE(dialog.isVisible());
    // absolutePath drops a trailing slash, hence the comparison without the one in the list.
    EXPECT_EQ(QDir(dialog.directory()).absolutePath().toStdString(), temp.file("b"));
    EXPECT_TRUE(name->text().isEmpty());
}

TEST_F(RecentFolderFileDialogTest, AnEmptyListShowsNothingSelected)
{
    request.recentFolders.clear();
    RecentFolderFileDialog dialog(request, nullptr);
    EXPECT_EQ(dialog.RecentFolders()->count(), 0);
    EXPECT_EQ(dialog.RecentFolders()->currentIndex(), -1);
}

TEST_F(RecentFolderFileDialogTest, RunReturnsTheAcceptedFileAndTheFilterInUse)
{
    // Counts from 1: the second pair of the filter, All files, is index 2, and the answer uses the
    // same count.
    request.filterIndex = 2;
    WhenLoopRuns([this] {
        RecentFolderFileDialog* d = ShownDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->selectedNameFilter(), QStringLiteral("All files (*.*)"));
        d->selectFile(QString::fromStdString(temp.file("a/x.wav")));
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(d, "accept");
    });
    const FileDialogAnswer answer = RunFileDialog(request);
    EXPECT_EQ(answer.result, IDOK);
    EXPECT_EQ(answer.paths, std::vector<std::string>{temp.file("a/x.wav")});
    EXPECT_EQ(answer.filterIndex, 2);
}

TEST_F(RecentFolderFileDialogTest, SaveAddsTheDefaultExtensionAndCancelGivesNothing)
{
    request.openDialog = false;
    request.defaultExtension = "wav";
    // Has no extension; the request's default one is added, which gives Result_44kHz.wav in folder
    // a.
    request.fileName = "Result_44kHz";
    WhenLoopRuns([] {
        RecentFolderFileDialog* d = ShownDialog();
        ASSERT_NE(d, nullptr);
        QMetaObject::invokeMethod(d, "accept");
    });
    FileDialogAnswer answer = RunFileDialog(request);
    EXPECT_EQ(answer.result, IDOK);
    EXPECT_EQ(answer.paths, std::vector<std::string>{temp.file("a/Result_44kHz.wav")});

    // Cancelling the same request must give an empty path list, although the file name is still
    // filled in.
    WhenLoopRuns([] { ShownDialog()->reject(); });
    answer = RunFileDialog(request);
    EXPECT_EQ(answer.result, IDCANCEL);
    EXPECT_TRUE(answer.paths.empty());
}

// The save commands' requests: results file, report, graph image, WAV recording.
struct SaveCommand {
    const char* what;
    const char* extension;
    const char* filter;
};
// Extensions stand here without the dot. The report has to stay at index 1, because the name test
// picks it by that number.
constexpr SaveCommand kSaveCommands[] = {
    {"results file", "sav", "SAV files (*.sav)|*.sav||"},
    {"report", "htm", "HTML files (*.htm)|*.htm|HTML files (*.html)|*.html|SHTML files (*.shtml)|*.shtml||"},
    {"graph image", "png", "PNG files (*.png)|*.png||"},
    {"WAV file", "wav", "WAV files (*.wav)|*.wav||"},
};

TEST(SaveNames, ANameGetsItsTypesExtensionUnlessItEndsInOne)
{
    for (const SaveCommand& c : kSaveCommands) {
        SCOPED_TRACE(c.what);
        const std::string ext = std::string(".") + c.extension;
        // In these names the part after the last dot is not an extension of the type: it belongs
        // to a number, a version, a folder or another type, so the extension is appended. After a
        // name that already ends in a dot no second dot is added: "end." becomes "end.wav".
        for (const std::string& name :
             std::vector<std::string>{"tests_wav 16-bit, 44.1 kHz", "Card v1.2", "plain", "a.b/c", "notes.txt", "end."})
            EXPECT_EQ(NameWithTypeExtension(name, c.filter, c.extension),
                      name.back() == '.' ? name + c.extension : name + ext);
        // A name that ends in the type's extension stays as it is, even with further dots in the
        // name or in its folder.
        for (const std::string& name : {"x" + ext, "44.1 kHz" + ext, "/f.d/x" + ext})
            EXPECT_EQ(NameWithTypeExtension(name, c.filter, c.extension), name);
        std::string upper = "X" + ext;
        // The comparison ignores case, so "X.WAV" stays too. toupper is undefined for a negative
        // char, hence the cast to unsigned char.
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(NameWithTypeExtension(upper, c.filter, c.extension), upper);
    }
    // Every extension of the type's filter counts; wildcards name no type.
    EXPECT_EQ(NameWithTypeExtension("r.shtml", kSaveCommands[1].filter, "htm"), "r.shtml");
    // The *.* entry does not make .txt an accepted ending, so the name becomes t.txt.wav.
    EXPECT_EQ(NameWithTypeExtension("t.txt", "WAV files (*.wav)|*.wav|All files (*.*)|*.*||", "wav"), "t.txt.wav");
    // Without a filter and a default extension there is nothing to add.
    EXPECT_EQ(NameWithTypeExtension("t.1 kHz", "", ""), "t.1 kHz");
}

// Saving under the proposed name, as it stands, writes a file of the type's extension, which the
// open dialog of that type then lists; where a file of that name is there, the dialog asks
// before it is replaced, and No keeps the dialog open.
TEST_F(RecentFolderFileDialogTest, TheProposedNameOfEverySaveCommandIsSavedWithItsExtension)
{
    for (const SaveCommand& c : kSaveCommands) {
        SCOPED_TRACE(c.what);
        // A copy, so that one command's settings do not carry over to the next.
        FileDialogRequest save = request;
        save.openDialog = false;
        save.defaultExtension = c.extension;
        save.filter = c.filter;
        save.flags = 0x2 | 0x4;  // replace only when confirmed; no read-only box
        save.fileName = "tests_wav 16-bit, 44.1 kHz";
        const std::string expected = temp.file("a/tests_wav 16-bit, 44.1 kHz.") + c.extension;
        WhenLoopRuns([] { QMetaObject::invokeMethod(ShownDialog(), "accept"); });
        FileDialogAnswer answer = RunFileDialog(save);
        ASSERT_EQ(answer.result, IDOK);
        EXPECT_EQ(answer.paths, std::vector<std::string>{expected});
        // The dialog only returned a path. The file is created here, because both the listing and
        // the question about replacing need it on disk.
        QFile(QString::fromStdString(expected)).open(QIODevice::WriteOnly);

        FileDialogRequest open = request;
        open.filter = c.filter;
        RecentFolderFileDialog opened(open, nullptr);
        opened.show();
        auto* list = opened.findChild<QListView*>("listView");
        ASSERT_NE(list, nullptr);
        // Reads the names from the rows below the list's root index, which is the folder on show.
        const auto listed = [&] {
            QStringList names;
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                names << list->model()->index(row, 0, list->rootIndex()).data().toString();
            return names;
        };
        // The file system model fills in the background, so the list is polled until the name
        // turns up.
        QTRY_VERIFY(listed().contains(QString::fromStdString(fs::path(expected).filename().string())));
        // Hidden so that ShownDialog finds the dialog of the next run and not this one.
        opened.hide();

        // Again: the file is there now, so the dialog asks; No leaves it open, then Cancel.
        bool asked = false;
        QTimer poll;
        int polls = 0;
        // Presses No whenever the question is open. When it has been answered and is gone, or
        // after 500 ticks of 10 ms without one, about five seconds, polling stops and the dialog
        // is rejected, so RunFileDialog returns even if the question never came.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                asked = true;
                box->button(QMessageBox::No)->click();
            } else if (asked || ++polls > 500) {
                poll.stop();
                // The dialog may have closed already, namely if it accepted the name without
                // asking.
                if (RecentFolderFileDialog* d = ShownDialog())
                    d->reject();
            }
        });
        WhenLoopRuns([&poll] {
            // Started before accept, which does not return while the question is open; the timer
            // still ticks in the event loop of that box.
            poll.start(10);
            QMetaObject::invokeMethod(ShownDialog(), "accept");
        });
        answer = RunFileDialog(save);
        EXPECT_TRUE(asked);
        EXPECT_EQ(answer.result, IDCANCEL);
    }
}

}  // namespace
