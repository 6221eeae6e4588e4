// Pictures of the layer's shared windows for a person to look at: written under the build
// folder (screenshots/ beside bin/), never compared.
#include "platform/ui/DialogWindow.h"
#include "platform/ui/GlyphButton.h"
#include "platform/ui/RecentFolderFileDialog.h"
#include "platform/ui/TransformDialog.h"
#include "platform/ui/UiFont.h"

#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QProgressBar>
#include <QFile>
#include <QPixmap>
#include <filesystem>

using namespace uitest;

namespace {

// Starts from the folder of the test program, not the current one, and makes the folder if it is
// not there yet.
std::filesystem::path ShotFolder()
{
    const auto folder = testsupport::BinDir() / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

// Renders the widget itself, so the title bar drawn by the desktop is not in the picture. An older
// file of the same name is overwritten. The ASSERT leaves only this helper: the test is marked as
// failed but runs on.
void Save(QWidget& w, const char* name)
{
    const auto path = ShotFolder() / name;
    ASSERT_TRUE(w.grab().save(QString::fromStdString(path.string()), "PNG")) << path;
}

class ScreenshotTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The look is applied before a test builds its windows, so the pictures show the controls
        // as the program does.
        ui::ApplyProgramLook();
    }
};

TEST_F(ScreenshotTest, ProgressWindowEnabledAt40Percent)
{
    MessageCounter owner(0);
    owner.show();
    CTransformDialog dialog(&owner);
    dialog.Open();
    // Makes Cancel live, so the picture shows the button in its enabled state.
    dialog.EnableDialog(true);
    dialog.SetText("Analysing the recorded signal...");
    dialog.SetPos(40);
    // A grab before the window is exposed could miss the final layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Save(dialog, "progress_window.png");
}

TEST_F(ScreenshotTest, FileChooserWithRecentFolders)
{
    testsupport::TempDir dir;
    // Three WAV names and one of another type, which the first filter keeps out of the list.
    for (const char* name : {"Receive.wav", "Result_44kHz.wav", "Result_96kHz.wav", "Loopback 2.sav"}) {
        QFile f(QString::fromStdString(dir.file(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ui::FileDialogRequest request;
    request.openDialog = false;
    request.defaultExtension = "wav";
    request.fileName = "Result_48kHz";
    request.filter = "WAV files (*.wav)|*.wav|All files (*.*)|*.*||";
    request.initialFolder = dir.path().string();
    request.recentFolders = {dir.path().string() + "/", "/home/user/Measurements/", "/media/usb/Sound card tests/"};
    ui::RecentFolderFileDialog dialog(request, nullptr);
    dialog.resize(640, 420);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QAbstractItemView*>("listView");
    ASSERT_NE(list, nullptr);
    // The folder is read in the background; the three WAV files have to be listed before the
    // picture is taken.
    QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) >= 3);
    // Lets the event loop run a little longer, so that the new rows are laid out and drawn.
    QTest::qWait(50);
    Save(dialog, "file_chooser.png");
}

TEST_F(ScreenshotTest, GlyphButtonRow)
{
    CWnd row;
    row.setFont(ui::DialogFont());
    row.resize(420, 40);
    int x = 8;
    for (int id : {1305, 1306, 1040, 1044, 1021, 1391, 1011, 1013, 1016, 1019, 1075}) {
        // Gives the glyph for each control id. at() throws for an id that is missing here, so a
        // new id in the loop needs an entry in this map as well.
        static const std::map<int, int> glyphs{{1305, 1076}, {1306, 1081}, {1040, 145}, {1044, 146},
                                               {1021, 147},  {1391, 148},  {1011, 152}, {1013, 146},
                                               {1016, 155},  {1019, 1084}, {1075, 154}};
        // The cast is unchecked and relies on AddControl making a CGlyphButton for this kind. The
        // 14 x 14 of the template entry does not matter, as setGeometry sets the pixels below.
        auto* b = static_cast<CGlyphButton*>(row.AddControl({id, ui::ControlKind::OwnerDrawButton, 0, 0, 14, 14, ""}));
        b->SetGlyph(glyphs.at(id));
        b->setGeometry(x, 8, 24, 24);
        // 24 px of button and a gap of 2. After eleven buttons x is 8 + 11 * 26 = 294.
        x += 26;
    }
    auto* captioned = static_cast<CGlyphButton*>(row.AddControl({1, ui::ControlKind::OwnerDrawButton, 0, 0, 10, 10, "Save"}));
    captioned->SetGlyph(146);
    captioned->setGeometry(x + 4, 8, 64, 24);
    // Gets no glyph, to show a button with its caption alone.
    auto* plain = static_cast<CGlyphButton*>(row.AddControl({2, ui::ControlKind::OwnerDrawButton, 0, 0, 10, 10, "About..."}));
    plain->setGeometry(x + 72, 8, 64, 24);
    // With x at 294 the last button ends at 366 + 64 = 430, so a width of 438 leaves the same 8 px
    // margin as on the left.
    row.resize(x + 144, 40);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    Save(row, "glyph_buttons.png");
}

TEST_F(ScreenshotTest, TemplateDialogWithCommonControls)
{
    using ui::ControlKind;
    // Positions and sizes are in dialog units, not pixels. The rows cover plain, sunken,
    // read-only, centred and multi-line variants, so that one picture shows how they look side by
    // side.
    static const ui::DialogTemplate kSample{
        1, 200, 132, "Total harmonic distortion", ui::kCaption,
        {
            {1169, ControlKind::GroupBox, 4, 2, 192, 106, "Results"},
            {1172, ControlKind::Label, 64, 12, 40, 8, "Left", ui::kCentre},
            {1173, ControlKind::Label, 108, 12, 40, 8, "Right", ui::kCentre},
            {1174, ControlKind::Label, 10, 26, 52, 8, "THD + noise:"},
            {1023, ControlKind::Edit, 64, 24, 40, 12, "0.003", ui::kReadOnly | ui::kCentre},
            {1031, ControlKind::Edit, 108, 24, 40, 12, "0.004", ui::kReadOnly | ui::kCentre},
            {1175, ControlKind::Label, 152, 26, 20, 8, "%"},
            {1006, ControlKind::DropList, 10, 44, 80, 60, ""},
            {1038, ControlKind::CheckBox, 100, 45, 90, 10, "Check/uncheck all"},
            {1183, ControlKind::Label, 10, 62, 80, 10, "-15.5", ui::kSunken | ui::kCentre},
            {1053, ControlKind::Progress, 100, 62, 88, 10, ""},
            {1077, ControlKind::Edit, 10, 78, 178, 24, "Multi-line\ncomment", ui::kMultiLine},
            {ui::IDOK, ControlKind::DefButton, 46, 112, 50, 14, "OK"},
            {ui::IDCANCEL, ControlKind::Button, 104, 112, 50, 14, "Cancel"},
        }};
    CDialogWindow dialog(kSample);
    // Comes before the lines that fill the controls, because Item can only find controls that have
    // been made.
    dialog.Create();
    // A template row carries just one text, so the list's entries, the check mark and the progress
    // value are set by code.
    dialog.Item<QComboBox>(1006)->addItems({"44.1 kHz", "48 kHz"});
    dialog.Item<QComboBox>(1006)->setCurrentIndex(0);
    dialog.CheckDlgButton(1038, true);
    dialog.Item<QProgressBar>(1053)->setValue(60);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Save(dialog, "template_dialog.png");
}

}  // namespace
