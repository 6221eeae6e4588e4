// The main window's device choice: another play device keeps the rate and bit depth shown when it
// offers them; a stored device that is gone is replaced at start-up and the user is told once
// which device is used instead.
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

struct ReplacedCase {
    const char* label;
    const char* playName;  // stored names; "" stores none
    const char* recName;
    std::vector<int> entries;  // the entries told, in one message
};

TEST_F(MainWindowTest, StoredDeviceThatIsGoneIsReplacedAndToldOnce)
{
    const ReplacedCase cases[] = {
        {"both found", "b", "rec", {}},
        {"playback gone", "old card", "rec", {502}},
        {"recording gone", "b", "old mic", {503}},
        {"both gone", "old card", "old mic", {502, 503}},
        {"first start: nothing stored", "", "", {}},
    };
    for (const ReplacedCase& c : cases) {
        SCOPED_TRACE(c.label);
        boxes.reset();  // the old one's end removes the hook the new one would install
        boxes = std::make_unique<ui::ScriptedMessageBoxes>();
        WriteProfileInt("WFOut", "Dev", 1);
        WriteProfileString("WFOut", "DevName", c.playName);
        WriteProfileInt("WFIn", "Dev", 0);
        WriteProfileString("WFIn", "DevName", c.recName);
        Open({MakeDevice("[ALSA] A", "a"), MakeDevice("[ALSA] B", "b")}, {MakeDevice("[ALSA] Rec", "rec")});
        if (c.entries.empty()) {
            EXPECT_TRUE(boxes->Calls().empty());
        } else {
            std::string expected;
            for (int entry : c.entries)
                expected += (expected.empty() ? "" : "\n") +
                            (entry == 502 ? FormatText(502, "%s%s", c.playName, "[ALSA] B")
                                          : FormatText(503, "%s%s", c.recName, "[ALSA] Rec"));
            ASSERT_EQ(boxes->Calls().size(), 1u);
            EXPECT_EQ(boxes->Calls()[0].text, expected);
            EXPECT_EQ(boxes->Calls()[0].owner, window.get());
        }
        EXPECT_EQ(window->playDeviceChoice, 1);
        Destroy();
    }
}

}  // namespace
}  // namespace apptest
