// The main window's device choice: another play device keeps the rate and bit depth shown when it
// offers them; a stored device that is not listed at start-up is stood in for by the default
// device, the user is told once which device is used instead, and the profile keeps it.
#include <QComboBox>

#include "core/LanguageTexts.h"
#include "platform/profile/Profile.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

QComboBox* Combo(CQuonDlg& w, int id) { return w.Item<QComboBox>(id); }

std::string Shown(CQuonDlg& w, int id) { return Combo(w, id)->currentText().toStdString(); }

void ChoosePlayDevice(CQuonDlg& w, int index)
{
    Combo(w, kPlayDevices)->setCurrentIndex(index);
    w.SendCommand(kPlayDevices, ui::Notify::SelChange);
}

struct KeptFormatCase {
    const char* label;
    int device;            // chosen after 48 kHz and 24 bit were chosen on the first device
    const char* rateText;  // shown afterwards
    const char* depthText;
    std::int32_t rate;     // what the run then uses
};

TEST_F(MainWindowTest, AnotherPlayDeviceKeepsTheChosenRateAndDepthWhenItOffersThem)
{
    const std::vector<std::int32_t> all5 = {8, 16, 24, 32, 33};
    const std::vector<std::int32_t> all8 = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    const KeptFormatCase cases[] = {
        {"the same lists", 1, "48 kHz", "24 bit", 48000},
        {"48 kHz alone (a sound server's rate)", 2, "48 kHz", "24 bit", 48000},
        {"48 kHz at another position, 24 bit not offered", 3, "48 kHz", "32 bit (float)", 48000},
        {"48 kHz not offered: the choice's position", 4, "44.1 kHz", "24 bit", 44100},
    };
    for (const KeptFormatCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The first device at 16 bit and 44.1 kHz, whatever the last case stored.
        WriteProfileString("WFOut", "DevName", "a");
        WriteProfileInt("WFOut", "Res", 16);
        WriteProfileInt("WFOut", "Samp", 4410);
        Open({MakeDevice("A", "a", all5, all8, 4), MakeDevice("B", "b", all5, all8, 4),
              MakeDevice("C", "c", all5, {48000}, 4), MakeDevice("D", "d", {16, 33}, {96000, 48000}, 4),
              MakeDevice("E", "e", all5, {44100, 88200}, 4)},
             {MakeDevice("Rec", "rec")});
        Combo(*window, kSampleRate)->setCurrentIndex(1);
        Combo(*window, kBitDepth)->setCurrentIndex(2);
        ASSERT_EQ(Shown(*window, kSampleRate), "48 kHz");
        ASSERT_EQ(Shown(*window, kBitDepth), "24 bit");
        ChoosePlayDevice(*window, c.device);
        EXPECT_EQ(Shown(*window, kSampleRate), c.rateText);
        EXPECT_EQ(Shown(*window, kBitDepth), c.depthText);
        window->ApplyAudioFormat();
        EXPECT_EQ(window->soundManager.playFormat.sampleRate, c.rate);
        Destroy();
    }
}

// The rate list shows the rates the chosen pair offers as soon as the devices are chosen: none
// (the list empty, saying so) for a recording device that offers none of the play device's rates,
// as two sound servers at different rates do; the play device's rates again once the pair shares
// one, or when the recording device names no rates.
TEST_F(MainWindowTest, RateListShowsNoneForAPairThatSharesNoRate)
{
    // The last: the play device itself, whose recording record still names an older rate (the
    // server restarted since): its rates are those just read for playback.
    Open({MakeDevice("Server at 48", "s48", {32}, {48000}, 4)},
         {MakeDevice("Server at 44.1", "s44", {32}, {44100}), MakeDevice("Card", "card", {16}, {44100, 48000}),
          MakeDevice("No rates named", "any", {16}, {}), MakeDevice("Server at 48", "s48", {32}, {44100})});
    struct Case {
        int recorder;
        int items;  // in the rate list
        const char* shown;
    };
    const Case cases[] = {{0, 0, ""}, {1, 1, "48 kHz"}, {0, 0, ""}, {2, 1, "48 kHz"}, {3, 1, "48 kHz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorder);
        Combo(*window, kRecDevices)->setCurrentIndex(c.recorder);
        window->SendCommand(kRecDevices, ui::Notify::SelChange);
        EXPECT_EQ(Combo(*window, kSampleRate)->count(), c.items);
        EXPECT_EQ(Shown(*window, kSampleRate), c.shown);
        EXPECT_EQ(Combo(*window, kSampleRate)->placeholderText().toStdString(), Text(611));
        if (c.items == 0)
            SaveScreenshot(*window, "rate-list-of-a-pair-without-a-shared-rate.png");
        // A run tries the play device's rate, so that it tells what the recording device offers.
        window->ApplyAudioFormat();
        EXPECT_EQ(window->soundManager.playFormat.sampleRate, 48000);
    }
}

// The lists as the plug-ins fill them, the system's default device second (the wave-device
// plug-in's entry of device id -1); the sound server's sink only while its server answers.
std::vector<DeviceInfo> PlayList(bool serverAnswers)
{
    std::vector<DeviceInfo> list = {MakeDevice("[ALSA] Card", "card"), MakeDevice("[ALSA] System default", "System default"),
                                    MakeDevice("[ALSA exclusive] pulse:loop48", "pulse:loop48"),
                                    MakeDevice("[JACK] default", "default")};
    list[1].deviceId = kSystemDefaultDeviceId;
    if (serverAnswers)
        list.push_back(MakeDevice("[PulseAudio] Loop at 48 kHz", "loop48"));
    return list;
}

std::vector<DeviceInfo> RecordList(bool serverAnswers)
{
    std::vector<DeviceInfo> list = {MakeDevice("[ALSA] Mic", "mic"), MakeDevice("[ALSA] System default", "System default")};
    list[1].deviceId = kSystemDefaultDeviceId;
    if (serverAnswers)
        list.push_back(MakeDevice("[PulseAudio] Monitor of Loop at 48 kHz", "loop48.monitor"));
    return list;
}

struct StoredDevice {
    const char* section;
    std::int32_t index;
    const char* name;
    const char* shownName;  // "" : a profile of an older version, without it
};

void Store(const StoredDevice& d)
{
    WriteProfileInt(d.section, "Dev", d.index);
    WriteProfileString(d.section, "DevName", d.name);
    WriteProfileString(d.section, kStoredDisplayNameKey, d.shownName);
}

struct ReplacedCase {
    const char* label;
    bool playGone, recGone;
    bool olderProfile;  // the names shown in the lists were not stored
};

// A stored device that is not listed at the start (its card is gone, its server did not answer):
// the system's default device of that side stands in, the user is told once with the names the
// lists show, and the profile keeps the stored device, which is chosen again on a start where it
// is listed.
TEST_F(MainWindowTest, StoredDeviceThatIsNotListedStaysStoredWhileTheDefaultDeviceStandsIn)
{
    const ReplacedCase cases[] = {
        {"playback not listed", true, false, false},
        {"recording not listed", false, true, false},
        {"both not listed", true, true, false},
        {"both not listed, older profile", true, true, true},
    };
    for (const ReplacedCase& c : cases) {
        SCOPED_TRACE(c.label);
        const StoredDevice play = {"WFOut", 4, "loop48", c.olderProfile ? "" : "[PulseAudio] Loop at 48 kHz"};
        const StoredDevice rec = {"WFIn", 2, "loop48.monitor", c.olderProfile ? "" : "[PulseAudio] Monitor of Loop at 48 kHz"};
        Store(play);
        Store(rec);
        boxes.reset();  // the old one's end removes the hook the new one would install
        boxes = std::make_unique<ui::ScriptedMessageBoxes>();
        Open(PlayList(!c.playGone), RecordList(!c.recGone));
        std::string expected;
        if (c.playGone)
            expected = FormatText(502, "%s%s", c.olderProfile ? play.name : play.shownName, "[ALSA] System default");
        if (c.recGone)
            expected += (expected.empty() ? "" : "\n") +
                        FormatText(503, "%s%s", c.olderProfile ? rec.name : rec.shownName, "[ALSA] System default");
        ASSERT_EQ(boxes->Calls().size(), 1u);
        EXPECT_EQ(boxes->Calls()[0].text, expected);
        EXPECT_EQ(boxes->Calls()[0].owner, window.get());
        EXPECT_EQ(Shown(*window, kPlayDevices), c.playGone ? "[ALSA] System default" : play.shownName);
        EXPECT_EQ(Shown(*window, kRecDevices), c.recGone ? "[ALSA] System default" : rec.shownName);
        CloseWithCloseBox();
        // The stored choice is kept, its name as the lists show it written once it was listed.
        for (const StoredDevice& d : {play, rec}) {
            EXPECT_EQ(StoredInt(d.section, "Dev"), d.index) << d.section;
            EXPECT_EQ(StoredString(d.section, "DevName"), d.name) << d.section;
        }
        EXPECT_EQ(StoredString("WFOut", kStoredDisplayNameKey), c.playGone ? play.shownName : "[PulseAudio] Loop at 48 kHz");

        // The next start with the server answering chooses the stored devices, without a word.
        boxes.reset();
        boxes = std::make_unique<ui::ScriptedMessageBoxes>();
        Open(PlayList(true), RecordList(true));
        EXPECT_TRUE(boxes->Calls().empty());
        EXPECT_EQ(Shown(*window, kPlayDevices), "[PulseAudio] Loop at 48 kHz");
        EXPECT_EQ(Shown(*window, kRecDevices), "[PulseAudio] Monitor of Loop at 48 kHz");
        Destroy();
    }
}

// A device the user chooses while another stands in is the user's choice: it is stored.
TEST_F(MainWindowTest, ADeviceChosenWhileTheDefaultStandsInIsStored)
{
    Store({"WFOut", 4, "loop48", "[PulseAudio] Loop at 48 kHz"});
    Store({"WFIn", 2, "loop48.monitor", "[PulseAudio] Monitor of Loop at 48 kHz"});
    Open(PlayList(false), RecordList(false));
    ChoosePlayDevice(*window, 0);
    CloseWithCloseBox();
    EXPECT_EQ(StoredInt("WFOut", "Dev"), 0);
    EXPECT_EQ(StoredString("WFOut", "DevName"), "card");
    EXPECT_EQ(StoredString("WFOut", kStoredDisplayNameKey), "[ALSA] Card");
    EXPECT_EQ(StoredString("WFIn", "DevName"), "loop48.monitor");
}

}  // namespace
}  // namespace apptest
