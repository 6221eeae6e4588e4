// Settings kept between runs: what the window writes when it ends, in the profile's units, and
// what it shows when it starts again; stored test parameters that are ignored.
#include <QApplication>
#include <QScreen>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <functional>
#include <string>

#include "app/Skins.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "platform/profile/Profile.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

TEST_F(MainWindowTest, ProfileLivesUnderTheMakerAndProgramName)
{
    Open();
    CloseWithCloseBox();
    EXPECT_TRUE(std::filesystem::exists(config.path() / "Corvatone" / "Quon6.ini"));
}

TEST_F(MainWindowTest, ChangedOptionsSurviveARestartInTheProfilesUnits)
{
    const std::vector<DeviceInfo> devices = {MakeDevice("A", "a", {16, 24}, {44100, 48000}, 4),
                                             MakeDevice("B", "b", {16, 24}, {44100, 48000}, 4)};
    Open(devices, devices);
    CTreeGridWnd& tree = *window->OptionsTree();
    ASSERT_TRUE(tree.UserSetChecked(Row(0, 0), true));    // SaveWAV
    ASSERT_TRUE(tree.UserSetChecked(Row(0, 1), false));   // Range2020
    ASSERT_TRUE(tree.UserSetChecked(Row(1, 0), false));   // UseWDM
    ASSERT_TRUE(tree.UserSetNumber(Row(2, 0), 1234.56));  // CalFreq
    ASSERT_TRUE(tree.UserSetNumber(Row(3, 4), 3));        // LineWidth
    ASSERT_TRUE(tree.UserSetColour(Row(3, 7), 0x123456));
    ASSERT_TRUE(tree.UserSelectItem(Row(3, 9), 1));       // skin XP
    ASSERT_TRUE(tree.UserSetChecked(Row(6), false));      // dynamic range not ticked
    ASSERT_TRUE(tree.UserSetChecked(Row(13), false));     // MLS not ticked
    window->Item<QCheckBox>(kAdjustLevels)->setChecked(false);
    window->Item<QComboBox>(kPlayDevices)->setCurrentIndex(1);
    window->Item<QComboBox>(kBitDepth)->setCurrentIndex(1);
    window->Item<QComboBox>(kSampleRate)->setCurrentIndex(1);
    window->UpdateData(true);
    window->lastFolder = "/home/user/measurements";
    window->filterIndex = 3;
    window->runMode = 2;
    g_options.SpecWinW = 700;
    window->resize(760, 560);  // within the offscreen screen of 800 x 800
    CloseWithCloseBox();

    // The profile in its own units: floats times 100, rates divided by 10, ticks 0 or 1.
    struct Stored {
        const char* section;
        const char* key;
        std::int32_t value;
    };
    const Stored stored[] = {
        {"TestOptions", "SaveWAV", 1},       {"TestOptions", "Range2020", 0},
        {"WF", "UseWDM", 0},                 {"TestOptions", "CalFreq", 123456},
        {"TestOptions", "LineWidth", 3},     {"TestOptions", "GraphColors2", 0x123456},
        {"TestOptions", "SkinNum", 1},       {"EnabledTests", "DR", 0},
        {"EnabledTests", "MLS", 0},          {"EnabledTests", "FR", 1},
        {"TestOptions", "AdjustLevels", 0},  {"WFOut", "Dev", 1},
        {"WFOut", "Res", 24},                {"WFOut", "Samp", 4800},
        {"WFIn", "Res", 24},                 {"WFIn", "Samp", 4800},
        {"LastDir", "Filter", 3},            {"TestOptions", "TestingMode", 2},
        {"TestOptions", "SpecWinW", 700},    {"TestOptions", "SpecWinH", 406},
        {"System", "Width", 760},            {"System", "Height", 560},
        {"TestOptions", "THDA", -300},       {"TestOptions", "FR_HF", 1500000},
        {"TestOptions", "ThdMethod", 1},     {"TestOptions", "Cpu", 0},
    };
    for (const Stored& s : stored)
        EXPECT_EQ(StoredInt(s.section, s.key), s.value) << s.section << "/" << s.key;
    EXPECT_EQ(StoredString("LastDir", "Dir"), "/home/user/measurements");
    EXPECT_EQ(StoredString("WFOut", "DevName"), "b");
    EXPECT_EQ(StoredString("TestOptions", "Language"), "English");

    Open(devices, devices);
    EXPECT_TRUE(Cell(0, 0).checked);
    EXPECT_FALSE(Cell(0, 1).checked);
    EXPECT_FALSE(Cell(1, 0).checked);
    EXPECT_EQ(ValueText(2, 0), "1234");  // stored / 100 in whole hertz
    EXPECT_EQ(Cell(3, 4).intValue, 3);
    EXPECT_EQ(Cell(3, 7).colour, 0x123456u);
    EXPECT_EQ(Cell(3, 9).selected, 1);
    EXPECT_EQ(window->SelectedTests(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(window->IsDlgButtonChecked(kAdjustLevels));
    EXPECT_EQ(window->Item<QComboBox>(kPlayDevices)->currentIndex(), 1);
    EXPECT_EQ(window->Item<QComboBox>(kBitDepth)->currentText().toStdString(), "24 bit");
    EXPECT_EQ(window->Item<QComboBox>(kSampleRate)->currentText().toStdString(), "48 kHz");
    EXPECT_EQ(window->lastFolder, "/home/user/measurements");
    EXPECT_EQ(window->filterIndex, 3);
    EXPECT_EQ(window->runMode, 2);
    EXPECT_EQ(window->size(), QSize(760, 560));
    window->ReadOptionsFromTree();
    EXPECT_FLOAT_EQ(g_options.CalFreq, 1234.0f);
    EXPECT_EQ(g_options.GraphColors[2], 0x123456);
    EXPECT_EQ(window->soundManager.tryExtensible, 0);
}

TEST_F(MainWindowTest, StoredTestParametersAreIgnoredAndTheBuiltInValuesWrittenBack)
{
    struct Param {
        const char* key;
        std::int32_t stored;
        int group, child;
        const char* shown;
        std::int32_t written;
    };
    const Param params[] = {
        {"FR_LF", 10000, 4, 0, "40", 4000},          {"DR_AMP", -1000, 6, 0, "-60", -6000},
        {"THDA", -1200, 7, 0, "-3", -300},           {"IMDA2", 0, 8, 3, "-17", -1700},
        {"SIMD_FREQ3", 7, 10, 2, "15000", 1500000},  {"ThdNFreqz", 99, 12, 3, "20", 20},
        {"ThdMethod", 3, 12, 7, "All harmonics + noise", 1}, {"NL_DS", 0, 5, 0, "", 1},
        {"FRS_Subwoofer", 1, 11, 1, "", 0},
    };
    for (const Param& p : params)
        WriteProfileInt("TestOptions", p.key, p.stored);
    Open();
    for (const Param& p : params)
        EXPECT_EQ(ValueText(p.group, p.child), p.shown) << p.key;
    EXPECT_TRUE(Cell(5, 0).checked);
    EXPECT_FALSE(Cell(11, 1).checked);
    Destroy();
    for (const Param& p : params)
        EXPECT_EQ(StoredInt("TestOptions", p.key), p.written) << p.key;
}

TEST_F(MainWindowTest, ScalingQuirksOfStoredValues)
{
    WriteProfileInt("TestOptions", "CalFreq", 100050);  // fraction dropped: 1000 Hz
    WriteProfileInt("TestOptions", "FFTSize", 2);       // beyond the one item
    WriteProfileInt("TestOptions", "Cpu", 9);           // beyond the six items
    WriteProfileInt("TestOptions", "SkinNum", 5);       // applied, though the row offers two
    Open();
    EXPECT_EQ(ValueText(2, 0), "1000");
    EXPECT_EQ(Cell(0, 3).selected, 0);
    EXPECT_EQ(Cell(0, 4).selected, 0);
    EXPECT_EQ(ValueText(3, 9), "Quon");
    // Skin 5 stands: its grey, not the olive of skin 0.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(212, 208, 200));
    window->ReadOptionsFromTree();
    EXPECT_EQ(g_options.FFTSize, 1);
    Destroy();
    EXPECT_EQ(StoredInt("TestOptions", "CalFreq"), 100000);
    EXPECT_EQ(StoredInt("TestOptions", "FFTSize"), 0);
    EXPECT_EQ(StoredInt("TestOptions", "Cpu"), 0);
    EXPECT_EQ(StoredInt("TestOptions", "SkinNum"), 0);
}

// The calibration and sync tone takes only what every play rate carries: 0 Hz would divide by
// zero in the sync search, a negative value was stored and read back as a 42.9 MHz tone. A value
// refused, or a text that is no number, is told with the range, once.
TEST_F(MainWindowTest, CalibrationFrequencyOutsideItsRangeIsRefused)
{
    Open();
    const std::string told = "Calibration tone and sync tone: enter a value from 10 to 20000. The value entered is not taken.";
    std::size_t shown = 0;
    for (const double refused : {-2.999, 0.0, 9.99, 20000.01, 21.5e6}) {
        EXPECT_FALSE(window->OptionsTree()->UserSetNumber(Row(2, 0), refused)) << refused;
        EXPECT_EQ(ValueText(2, 0), "1000");
        ASSERT_EQ(boxes->Calls().size(), ++shown) << refused;
        EXPECT_EQ(boxes->Calls().back().text, told);
        EXPECT_EQ(boxes->Calls().back().caption, Text(302));
    }
    // Typed into the cell's editor: a text without a number.
    window->show();
    CTreeGridWnd& tree = *window->OptionsTree();
    for (const char* typed : {"abc", "", "-"}) {
        tree.scrollToItem(Row(2, 0));
        tree.editItem(Row(2, 0), 1);
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = tree.viewport()->findChild<QLineEdit*>()) != nullptr);
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(boxes->Calls().size(), shown + 1);
        ++shown;
        EXPECT_EQ(boxes->Calls().back().text, told) << typed;
        EXPECT_EQ(ValueText(2, 0), "1000");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(window->OptionsTree()->UserSetNumber(Row(2, 0), 10.0));
    ASSERT_TRUE(window->OptionsTree()->UserSetNumber(Row(2, 0), 19999.5));
    Destroy();
    EXPECT_EQ(StoredInt("TestOptions", "CalFreq"), 1999950);
}

// Stored values out of their range (a damaged or hand-edited profile) give the defaults: no
// rate that overflows when scaled, no window larger than the screen, no negative tone read as
// unsigned.
TEST_F(MainWindowTest, StoredValuesOutOfRangeFallBackToTheirDefaults)
{
    WriteProfileInt("WFOut", "Samp", 300000000);
    WriteProfileInt("WFIn", "Samp", -4410);
    WriteProfileInt("WFOut", "Res", 7);
    WriteProfileInt("WFIn", "Res", 33);
    WriteProfileInt("System", "Width", 32767);
    WriteProfileInt("System", "Height", -20);
    WriteProfileInt("TestOptions", "SpecWinW", 32767);
    WriteProfileInt("TestOptions", "SpecWinH", 32767);
    for (const std::int32_t calFreq : {-299, 0, 2100000000}) {
        SCOPED_TRACE(calFreq);
        WriteProfileInt("TestOptions", "CalFreq", calFreq);
        Open();
        EXPECT_EQ(window->soundManager.playFormat.sampleRate, 44100);
        EXPECT_EQ(window->soundManager.recordFormat.sampleRate, 44100);
        EXPECT_EQ(window->soundManager.playFormat.formatCode, 16);
        EXPECT_EQ(window->soundManager.recordFormat.formatCode, 33);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(window->geometry()))
            << window->geometry().x() << "," << window->geometry().y() << " " << window->width() << "x" << window->height()
            << " on " << screen.width() << "x" << screen.height();
        EXPECT_LE(g_options.SpecWinW, screen.width());
        EXPECT_LE(g_options.SpecWinH, screen.height());
        EXPECT_EQ(ValueText(2, 0), "1000");
        window->ReadOptionsFromTree();
        EXPECT_EQ(g_options.CalFreq, 1000.0f);
        Destroy();
    }
}

// Stored list positions and the line width out of range: one row per value, the stored value
// and what the window uses. Two play devices (the first with four channel pairs); no device names
// are stored, so the stored indexes alone choose (each device opens).
TEST_F(MainWindowTest, StoredIndexesAndLineWidthOutOfRangeFallBackToTheirDefaults)
{
    struct Case {
        const char* section;
        const char* key;
        std::int32_t stored;
        std::function<int()> used;
        int expected;
    };
    const auto lineWidth = [this] { return static_cast<int>(Cell(3, 4).intValue); };
    const auto filter = [this] { return window->filterIndex; };
    const auto playDevice = [this] { return static_cast<int>(window->soundManager.playFormat.deviceListIndex); };
    const auto recDevice = [this] { return static_cast<int>(window->soundManager.recordFormat.deviceListIndex); };
    const auto playPair = [this] { return window->runTests->channelPair; };
    const Case cases[] = {
        {"TestOptions", "LineWidth", 0, lineWidth, 1},  {"TestOptions", "LineWidth", -2, lineWidth, 1},
        {"TestOptions", "LineWidth", 4, lineWidth, 1},  {"TestOptions", "LineWidth", 3, lineWidth, 3},
        {"LastDir", "Filter", 0, filter, 1},            {"LastDir", "Filter", 4, filter, 1},
        {"LastDir", "Filter", -7, filter, 1},           {"LastDir", "Filter", 3, filter, 3},
        {"WFOut", "Dev", 2, playDevice, 0},             {"WFOut", "Dev", -1, playDevice, 0},
        {"WFOut", "Dev", 1, playDevice, 1},             {"WFIn", "Dev", 5, recDevice, 0},
        {"WFIn", "Dev", 1, recDevice, 1},               {"WFIn", "PC", 4, playPair, 0},
        {"WFIn", "PC", -3, playPair, 0},                {"WFIn", "PC", 3, playPair, 3},
    };
    PluginLog().channels = 8;
    const std::vector<DeviceInfo> play = {MakeDevice("Multi", "multi", {16}, {44100}, 2 | 4, 0),
                                          MakeDevice("Other", "other", {16}, {44100}, 2 | 4, 0)};
    const std::vector<DeviceInfo> record = {MakeDevice("Rec", "rec"), MakeDevice("Rec 2", "rec2")};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + std::to_string(c.stored));
        WriteProfileString("WFOut", "DevName", "");
        WriteProfileString("WFIn", "DevName", "");
        for (const char* section : {"WFOut", "WFIn"})
            WriteProfileInt(section, "Dev", 0);
        WriteProfileInt(c.section, c.key, c.stored);
        Open(play, record, true);
        EXPECT_EQ(c.used(), c.expected);
        Destroy();
    }
}

TEST_F(MainWindowTest, CancelAndOkEndTheWindowWithoutStoringSizeAndChannelPairs)
{
    for (int command : {ui::IDCANCEL, ui::IDOK}) {
        SCOPED_TRACE(command);
        Open();
        window->resize(1000, 750);
        window->SendCommand(command, ui::Notify::Clicked);
        Destroy();
        EXPECT_EQ(StoredInt("System", "Width"), -12345);
        EXPECT_EQ(StoredInt("WFIn", "PC"), -12345);
        EXPECT_EQ(StoredInt("TestOptions", "SaveWAV"), 0);  // everything else is written
    }
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// A damaged settings file is told once when the program starts, with its path; the settings
// written at the end replace it without a further message.
TEST_F(MainWindowTest, DamagedProfileIsToldOnceAtStart)
{
    const std::filesystem::path path = ProfilePath();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string("[TestOptions]\nCalFreq=5\0\n", 25);
    Open();
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, std::string(Text(461)) + "\n" + path.string());
    EXPECT_EQ(boxes->Calls()[0].caption, Text(302));
    Destroy();
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(StoredInt("TestOptions", "CalFreq"), 100000);
}

}  // namespace
}  // namespace apptest
