// The main window at start: built-in values on an empty profile, device lists from the stored
// names and indexes, formats restored as list positions, channel pairs and the route record.
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include "app/ASIOPropertiesDlg.h"
#include "core/GlobalOptions.h"
#include "platform/ui/UiState.h"
#include "platform/profile/Profile.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

// Looks the list up by control id in the given window. Tests that open a window per case fetch the
// pointer again after each Open instead of keeping it.
QComboBox* Combo(CQuonDlg& w, int id) { return w.Item<QComboBox>(id); }

// Copies the item texts in list order, so one comparison with an expected vector covers their
// number, order and wording. A list without items gives an empty vector.
std::vector<std::string> Items(QComboBox* combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i).toStdString());
    return items;
}

// Checks the built-in values twice: as the texts and ticks shown in the tree, then as the numbers
// that ReadOptionsFromTree puts into g_options. The second pass catches a value that looks right
// in its cell but does not survive the way back into the record.
TEST_F(MainWindowTest, EmptyProfileGivesTheBuiltInOptionsInTheTreeAndTheSettingsRecord)
{
    Open();
    // What the tree shows: every value of the built-in column, as the user reads it.
    struct Shown {
        // Zero-based positions in the options tree: the top-level row, then the row below it.
        int group, child;
        const char* text;
    };
    // Rows with a value text stand here and rows with only a tick in the table further down; no
    // row is in both. Inserting a row in the tree shifts the child numbers after it, so both
    // tables must be moved along.
    const Shown shown[] = {
        {0, 3, "x1"},      {0, 4, "Automatic"}, {2, 0, "1000"},   {3, 4, "1"},      {3, 5, "#FFFFFF"},
        {3, 6, "#00FF00"}, {3, 7, "#00FFFF"},   {3, 8, "#FF00FF"}, {3, 9, "Quon"},  {3, 10, "English"},
        {4, 0, "40"},      {4, 1, "15000"},     {6, 0, "-60"},    {6, 1, "997"},    {7, 0, "-3"},
        {7, 1, "1000"},    {8, 0, "60"},        {8, 1, "7000"},   {8, 2, "-5"},     {8, 3, "-17"},
        {9, 0, "100"},     {9, 1, "1000"},      {9, 2, "10000"},  {10, 0, "5000"},  {10, 1, "10000"},
        {10, 2, "15000"},  {12, 1, "100"},      {12, 2, "10000"}, {12, 3, "20"},    {12, 4, "-30"},
        {12, 5, "-15"},    {12, 6, "-6"},       {12, 7, "All harmonics + noise"},
    };
    for (const Shown& s : shown)
        EXPECT_EQ(ValueText(s.group, s.child), s.text) << "row " << s.group << "." << s.child;
    struct Ticked {
        int group, child;
        bool on;
    };
    const Ticked ticks[] = {{0, 0, false}, {0, 1, true},  {0, 2, true},  {0, 5, false}, {1, 0, true},
                            {1, 1, false}, {3, 0, false}, {3, 1, true},  {3, 2, true},  {3, 3, false},
                            {5, 0, true},  {11, 0, true}, {11, 1, false}, {11, 2, true}, {12, 0, true}};
    for (const Ticked& t : ticks)
        EXPECT_EQ(Cell(t.group, t.child).checked, t.on) << "row " << t.group << "." << t.child;
    // The ten test rows are groups 4 to 13. Their own ticks decide which tests run, apart from the
    // ticks of the rows below them.
    for (int group = 4; group <= 13; ++group)
        EXPECT_TRUE(Cell(group).checked) << "test row " << group;
    // Test numbers start at 1 and are the group number less 3: group 4 is test 1 and group 13 is
    // test 10.
    EXPECT_EQ(window->SelectedTests(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // The settings record after the copy holds what SetBuiltInValues gives, field by field.
    window->ReadOptionsFromTree();
    // A separate record filled straight from SetBuiltInValues, without passing through the tree,
    // so the two sides of each comparison come by different ways.
    GlobalOptions expected;
    expected.SetBuiltInValues();
    const GlobalOptions& o = g_options;
    EXPECT_EQ(o.SpecWinW, expected.SpecWinW);
    EXPECT_EQ(o.SpecWinH, expected.SpecWinH);
    EXPECT_EQ(o.ThdMethod, expected.ThdMethod);
    EXPECT_EQ(o.SaveWAV, expected.SaveWAV);
    EXPECT_EQ(o.Range2020, expected.Range2020);
    EXPECT_EQ(o.Normalize, expected.Normalize);
    EXPECT_EQ(o.FFTSize, expected.FFTSize);
    EXPECT_EQ(o.New1, expected.New1);
    EXPECT_EQ(o.UseWDM, expected.UseWDM);
    EXPECT_EQ(o.UseMono, expected.UseMono);
    EXPECT_EQ(o.CalFreq, expected.CalFreq);
    EXPECT_EQ(o.SmallSpec, expected.SmallSpec);
    EXPECT_EQ(o.FullFreqs, expected.FullFreqs);
    EXPECT_EQ(o.SpectrumTops, expected.SpectrumTops);
    EXPECT_EQ(o.InvertColors, expected.InvertColors);
    EXPECT_EQ(o.LineWidth, expected.LineWidth);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(o.GraphColors[i], expected.GraphColors[i]) << i;
    // The float fields are gathered in pairs so that one loop can compare them. The comparison is
    // exact, without a tolerance, so a value must come back from the tree as the very same float.
    // A failure prints only the position, counted from 0: "float field 4" is THDF. Append new
    // fields at the end to keep those numbers steady.
    const float pairs[][2] = {{o.FR_LF, expected.FR_LF},         {o.FR_HF, expected.FR_HF},
                              {o.DR_AMP, expected.DR_AMP},       {o.DR_FREQ, expected.DR_FREQ},
                              {o.THDF, expected.THDF},           {o.THDA, expected.THDA},
                              {o.IMDF1, expected.IMDF1},         {o.IMDF2, expected.IMDF2},
                              {o.IMDA1, expected.IMDA1},         {o.IMDA2, expected.IMDA2},
                              {o.CT_FREQ[0], expected.CT_FREQ[0]}, {o.CT_FREQ[1], expected.CT_FREQ[1]},
                              {o.CT_FREQ[2], expected.CT_FREQ[2]}, {o.SIMD_FREQ[0], expected.SIMD_FREQ[0]},
                              {o.SIMD_FREQ[1], expected.SIMD_FREQ[1]}, {o.SIMD_FREQ[2], expected.SIMD_FREQ[2]},
                              {o.ThdF1, expected.ThdF1},         {o.ThdF2, expected.ThdF2},
                              {o.ThdLowAmp, expected.ThdLowAmp}, {o.ThdAmpThresh1, expected.ThdAmpThresh1},
                              {o.ThdAmpThresh2, expected.ThdAmpThresh2}};
    for (std::size_t i = 0; i < std::size(pairs); ++i)
        EXPECT_EQ(pairs[i][0], pairs[i][1]) << "float field " << i;
    EXPECT_EQ(o.NL_DS, expected.NL_DS);
    EXPECT_EQ(o.FRS_Thorough, expected.FRS_Thorough);
    EXPECT_EQ(o.FRS_Subwoofer, expected.FRS_Subwoofer);
    EXPECT_EQ(o.FRS_PlotTHD, expected.FRS_PlotTHD);
    EXPECT_EQ(o.RelativeTHD, expected.RelativeTHD);
    EXPECT_EQ(o.ThdNFreqz, expected.ThdNFreqz);
    // Held against a plain 0 and not against the expected record, so a changed built-in value
    // would not be followed here.
    EXPECT_EQ(o.Cpu, 0);
}

TEST_F(MainWindowTest, EmptyProfileGivesTheDefaultWindowAndDialogState)
{
    Open();
    EXPECT_EQ(window->GetWindowText(), "Corvatone Audio Analyzer 6.4.1");
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(window->runMode, 0);
    EXPECT_EQ(window->filterIndex, 1);
    EXPECT_EQ(window->lastFolder, "");
    EXPECT_TRUE(window->IsDlgButtonChecked(kAdjustLevels));
    EXPECT_TRUE(window->IsDlgButtonChecked(kCheckAll));
    EXPECT_EQ(g_options.SpecWinW, 544);
    EXPECT_EQ(g_options.SpecWinH, 406);
    // An ASSERT, because the next line goes through this pointer and a null would crash the test
    // program instead of failing one test.
    ASSERT_NE(window->runTests, nullptr);
    // Compares addresses, not texts: runTests must point at the window's own folder string, so
    // that a folder changed on either side is seen by the other.
    EXPECT_EQ(window->runTests->lastFolder, &window->lastFolder);
    // Opening the window on an empty profile and without devices must not bring up a message box.
    EXPECT_TRUE(boxes->Calls().empty());
    // Texts of the loaded language on the controls, the plain template text where there is none.
    EXPECT_EQ(window->GetDlgItemText(kDeviceGroup), "Sound devices and format");
    EXPECT_EQ(window->GetDlgItemText(kResetDefaults), "Reset to defaults");
    // The processor-information button names what it shows: the processor and FFTW.
    EXPECT_EQ(window->GetDlgItemText(kProcessorInfo), "CPU / FFTW");
    EXPECT_EQ(window->GetDlgItem(kProcessorInfo)->toolTip().toStdString(), "Processor information and FFTW benchmark");
    EXPECT_EQ(window->GetDlgItem(kLoopbackRun)->toolTip().toStdString(),
              "Run the tests in loop-back mode (play and record at once)");
    EXPECT_EQ(window->OptionsTree()->Caption(Row(0, 0)), "Save resulting WAV file");
    // With no devices: the lists are disabled and the format falls back to 16 bit at 44100 Hz.
    EXPECT_FALSE(window->GetDlgItem(kPlayDevices)->isEnabled());
    EXPECT_FALSE(window->GetDlgItem(kRecDevices)->isEnabled());
    EXPECT_FALSE(window->GetDlgItem(kProperties)->isEnabled());
    // The sound manager's formats are looked at only after this call, which carries the format
    // choice of the window over to them.
    window->ApplyAudioFormat();
    EXPECT_EQ(window->soundManager.playFormat.formatCode, 16);
    EXPECT_EQ(window->soundManager.playFormat.sampleRate, 44100);
    EXPECT_EQ(window->soundManager.recordFormat.sampleRate, 44100);
}

// ReportMessage is given no owner here, so the recorded owner shows which window the reporting
// code found by itself.
TEST_F(MainWindowTest, ReportsWithoutAnOwnerBelongToTheMainWindowWhileItLives)
{
    Open();
    EXPECT_EQ(ui::MainWindow(), window.get());
    ui::ReportMessage("text", "caption", ui::MB_ICONWARNING);
    // Stops the test when nothing was recorded, since the next line reads the first entry.
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].owner, window.get());
    // Once the window is destroyed the registered pointer must be null; otherwise a later report
    // would be given a dead window as its owner.
    Destroy();
    EXPECT_EQ(ui::MainWindow(), nullptr);
}

TEST_F(MainWindowTest, ReadOnlyCellsAreTheTestParametersOnly)
{
    Open();
    for (int group = 4; group <= 12; ++group) {
        QTreeWidgetItem* test = Row(group);
        // The test row itself stays changeable, because its tick selects the test; only the
        // parameters below it are locked.
        EXPECT_EQ(Cell(group).style, 0u) << group;
        for (int child = 0; child < test->childCount(); ++child) {
            EXPECT_EQ(Cell(group, child).style, kCellReadOnly) << group << "." << child;
            // The style alone does not prove that an edit is refused, so one is tried the way a
            // user would make it and must return false.
            EXPECT_FALSE(window->OptionsTree()->UserSetNumber(Row(group, child), 1.0));
        }
    }
    for (int group = 0; group <= 3; ++group)
        for (int child = 0; child < Row(group)->childCount(); ++child)
            EXPECT_EQ(Cell(group, child).style, 0u) << group << "." << child;
}

// Stored device settings and which play device the window selects.
struct DeviceCase {
    const char* label;
    // Written for both playback and recording, as is the name below.
    std::int32_t storedIndex;
    const char* storedName;
    // The expected list position, which is also the index that closing the window must store.
    int selected;
    bool named;  // a device was chosen (an index out of range gives the first): its name names the results
};

TEST_F(MainWindowTest, StoredDeviceNameSelectsTheFirstDeviceOfThatName)
{
    // In the second case the stored index 3 points at "D: card", which does bear the stored name,
    // yet position 1 is expected: the name is searched from the top and the index does not break
    // the tie. In the last two cases 7 lies past the four devices and -1 before them, and both
    // give position 0.
    const DeviceCase cases[] = {
        {"name wins over index", 0, "card", 1, true},
        {"first of two equal names", 3, "card", 1, true},
        {"index beyond the list selects the first", 7, "", 0, true},
        {"negative index selects the first", -1, "", 0, true},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.label);
        // All four keys are written anew in each round and before Open, because closing the window
        // in the round before has stored its own choice in them.
        WriteProfileInt("WFOut", "Dev", c.storedIndex);
        WriteProfileString("WFOut", "DevName", c.storedName);
        WriteProfileInt("WFIn", "Dev", c.storedIndex);
        WriteProfileString("WFIn", "DevName", c.storedName);
        // Each device has two names: the first is shown in the list, the second is the one stored
        // in the profile and searched for. "B: card" is therefore found by "card".
        const std::vector<DeviceInfo> devices = {MakeDevice("A: first", "first"), MakeDevice("B: card", "card"),
                                                 MakeDevice("C: other", "other"), MakeDevice("D: card", "card")};
        Open(devices, devices);
        EXPECT_EQ(window->playDeviceChoice, c.selected);
        EXPECT_EQ(Combo(*window, kPlayDevices)->currentIndex(), c.selected);
        EXPECT_EQ(Combo(*window, kRecDevices)->currentIndex(), c.selected);
        // Results carry the name shown in the list, such as "B: card", and not the stored "card".
        EXPECT_EQ(window->deviceName, c.named ? devices[static_cast<std::size_t>(c.selected)].displayName : "");
        EXPECT_EQ(Items(Combo(*window, kPlayDevices)),
                  (std::vector<std::string>{"A: first", "B: card", "C: other", "D: card"}));
        CloseWithCloseBox();
        // Written back: the chosen index and that device's own name.
        EXPECT_EQ(StoredInt("WFOut", "Dev"), c.selected);
        // The stored values are corrected, not kept: an index of 7 comes back as 0 together with
        // the name "first".
        EXPECT_EQ(StoredString("WFOut", "DevName"), devices[static_cast<std::size_t>(c.selected)].deviceName);
        EXPECT_EQ(StoredInt("WFIn", "Dev"), c.selected);
    }
}

// A stored format and rate restored on a device's lists.
struct FormatCase {
    const char* label;
    // What the play device offers; the lists in the window are built from these.
    std::vector<std::int32_t> formats, rates;
    // The rate is stored divided by ten: 9600 stands for 96000 Hz.
    std::int32_t storedCode, storedRateDiv10;
    const char* depthText;
    const char* rateText;
    // Expected in the formats handed to the sound manager, and in the profile afterwards.
    std::int32_t code, rate;
};

TEST_F(MainWindowTest, StoredFormatIsRestoredAsAPositionOfTheDeviceLists)
{
    const std::vector<std::int32_t> all5 = {8, 16, 24, 32, 33};
    const std::vector<std::int32_t> all8 = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    // A known value that lies past the end of a shorter list takes its last item, while an unknown
    // one takes the default. The rates show the difference: 19200 means 192000 Hz, the sixth known
    // rate, and on a device with two rates it gives the second, 48 kHz. 1234 matches no known rate
    // and gives the first, 44.1 kHz.
    const FormatCase cases[] = {
        {"full lists, exact", all5, all8, 24, 9600, "24 bit", "96 kHz", 24, 96000},
        {"full lists, float", all5, all8, 33, 38400, "32 bit (float)", "384 kHz", 33, 384000},
        {"unknown code and rate: 16 bit, first rate", all5, all8, 12, 1234, "16 bit", "44.1 kHz", 16, 44100},
        {"beyond the lists: the last items", {8, 16}, {44100, 48000}, 32, 19200, "16 bit", "48 kHz", 16, 48000},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.label);
        WriteProfileInt("WFOut", "Res", c.storedCode);
        WriteProfileInt("WFOut", "Samp", c.storedRateDiv10);
        Open({MakeDevice("Play", "play", c.formats, c.rates, 4)}, {MakeDevice("Rec", "rec")});
        EXPECT_EQ(Combo(*window, kBitDepth)->currentText().toStdString(), c.depthText);
        EXPECT_EQ(Combo(*window, kSampleRate)->currentText().toStdString(), c.rateText);
        window->ApplyAudioFormat();
        // Only the play device was given the lists of the case, yet both formats must agree, since
        // the record side takes its code and rate from the same choice.
        for (const AudioFormat* f : {&window->soundManager.playFormat, &window->soundManager.recordFormat}) {
            EXPECT_EQ(f->formatCode, c.code);
            EXPECT_EQ(f->sampleRate, c.rate);
            EXPECT_EQ(f->channels, 2);
        }
        Destroy();
        // The restored format replaces the stored one: in the unknown case 12 becomes 16 and 1234
        // becomes 4410. Code and rate are each read from a different section, so both sections are
        // touched.
        EXPECT_EQ(StoredInt("WFOut", "Res"), c.code);
        EXPECT_EQ(StoredInt("WFIn", "Samp"), c.rate / 10);
    }
}

TEST_F(MainWindowTest, FormatListsSkipUnknownCodesAndRates)
{
    // The unknown 20 and 8000 leave no gap in the lists, so a list position is not a position in
    // the device's own record: code 33 is third there but second in the list.
    Open({MakeDevice("Play", "play", {16, 20, 33}, {8000, 44100, 96000}, 4)});
    EXPECT_EQ(Items(Combo(*window, kBitDepth)), (std::vector<std::string>{"16 bit", "32 bit (float)"}));
    EXPECT_EQ(Items(Combo(*window, kSampleRate)), (std::vector<std::string>{"44.1 kHz", "96 kHz"}));
}

TEST_F(MainWindowTest, WithoutRecordDevicesTheRecordListsAreOffAndTheFormatFollowsPlayback)
{
    // The two stored rates differ on purpose: 48000 Hz in the record format can then only have
    // come from the playback side.
    WriteProfileInt("WFOut", "Samp", 4800);
    WriteProfileInt("WFIn", "Samp", 9600);
    Open({MakeDevice("Play", "play", {16, 24}, {44100, 48000}, 4)}, {});
    EXPECT_FALSE(window->GetDlgItem(kRecDevices)->isEnabled());
    EXPECT_FALSE(window->GetDlgItem(kRecChannelPair)->isEnabled());
    window->ApplyAudioFormat();
    EXPECT_EQ(window->soundManager.recordFormat.sampleRate, 48000);
    EXPECT_EQ(window->soundManager.recordFormat.formatCode, window->soundManager.playFormat.formatCode);
}

TEST_F(MainWindowTest, ChannelPairsComeFromThePluginAndTheStoredChoice)
{
    // Must be set before Open, which fills the pair list from the plug-in: 8 channels give the
    // four pairs expected below.
    PluginLog().channels = 8;
    // The playback pair is kept under "PC" in the recording section, next to the record pair "RC".
    WriteProfileInt("WFIn", "PC", 2);
    Open({MakeDevice("Multi", "multi", {16}, {44100}, 2 | 4, 0)}, {MakeDevice("Rec", "rec", {16}, {44100}, 2)}, true);
    QComboBox* pairs = Combo(*window, kPlayChannelPair);
    EXPECT_TRUE(pairs->isEnabled());
    EXPECT_EQ(Items(pairs), (std::vector<std::string>{"1-2", "3-4", "5-6", "7-8"}));
    EXPECT_EQ(pairs->currentIndex(), 2);
    // The pair is a zero-based list position, so 2 means channels 5-6.
    EXPECT_EQ(window->runTests->channelPair, 2);
    EXPECT_TRUE(window->GetDlgItem(kRecChannelPair)->isEnabled());
    // The user picks another pair: the driver follows at once; the close box stores it.
    pairs->setCurrentIndex(1);
    // The notification is sent by hand, standing for the one a user's pick would cause, so that
    // the window handles the new selection.
    window->SendCommand(kPlayChannelPair, ui::Notify::SelChange);
    EXPECT_EQ(window->runTests->channelPair, 1);
    CloseWithCloseBox();
    EXPECT_EQ(StoredInt("WFIn", "PC"), 1);
    EXPECT_EQ(StoredInt("WFIn", "RC"), -1);  // the record pair list holds no items
}

TEST_F(MainWindowTest, DeviceWithoutChannelPairsLeavesThePairListOffAndThePairAtTheDefault)
{
    Open({MakeDevice("Stereo", "stereo")}, {MakeDevice("Rec", "rec")});
    EXPECT_FALSE(window->GetDlgItem(kPlayChannelPair)->isEnabled());
    EXPECT_EQ(window->runTests->channelPair, -1);  // nothing to select: the plug-ins use 1-2
}

TEST_F(MainWindowTest, PropertiesDeviceGetsTheStoredRoutesAndEnablesTheButton)
{
    // Routes are filed under the device's own name "box", not under the "[JACK] box" shown in the
    // list. OutputChannel1 is left unwritten on purpose.
    WriteProfileInt(DriverRouteSection("box"), "InputChannel1", 2);
    WriteProfileInt(DriverRouteSection("box"), "InputChannel2", 3);
    WriteProfileInt(DriverRouteSection("box"), "OutputChannel2", 5);
    Open({MakeDevice("Plain", "plain")}, {MakeDevice("[JACK] box", "box", {16}, {44100}, 1, 0)}, true);
    EXPECT_TRUE(window->GetDlgItem(kProperties)->isEnabled());
    // Both the calls and their order are fixed, and the test stops here if they differ, because
    // the route read next is only there once the plug-in has received it.
    ASSERT_EQ(PluginLog().callCodes, (std::vector<std::int32_t>{1, 5, 7, 2}));
    // The first entry is skipped; the others are input 1, input 2, output 1 and output 2. The
    // unwritten OutputChannel1 arrives as 0, the first channel.
    EXPECT_EQ(std::vector<std::int32_t>(PluginLog().lastRoute.begin() + 1, PluginLog().lastRoute.end()),
              (std::vector<std::int32_t>{2, 3, 0, 5}));
}

// Stored routes outside the driver's channels (a server with fewer ports than before, or none
// chosen) fall back to channels 1 and 2 each, never an index past the driver's channels.
TEST_F(MainWindowTest, StoredRoutesOutsideTheChannelsFallBackToTheFirstTwo)
{
    // With 4 inputs and 6 outputs the valid indexes are 0 to 3 and 0 to 5. The stored 4 and 6 are
    // each one past the end, -1 lies before the start, and 3 is the last valid input.
    PluginLog().inputNames.resize(4);
    PluginLog().outputNames.resize(6);
    WriteProfileInt(DriverRouteSection("box"), "InputChannel1", 4);
    WriteProfileInt(DriverRouteSection("box"), "InputChannel2", 3);
    WriteProfileInt(DriverRouteSection("box"), "OutputChannel1", -1);
    WriteProfileInt(DriverRouteSection("box"), "OutputChannel2", 6);
    Open({MakeDevice("[JACK] box", "box", {16}, {44100}, 5, 0)}, {MakeDevice("Rec", "rec")}, true);
    ASSERT_EQ(PluginLog().callCodes, (std::vector<std::int32_t>{1, 5, 7, 2}));
    // Each channel falls back by itself: input 1 goes from 4 to 0, input 2 keeps its valid 3,
    // output 1 goes from -1 to 0 and output 2 from 6 to 1.
    EXPECT_EQ(std::vector<std::int32_t>(PluginLog().lastRoute.begin() + 1, PluginLog().lastRoute.end()),
              (std::vector<std::int32_t>{0, 3, 0, 1}));
}

}  // namespace
}  // namespace apptest
