// A run that a device refuses names the device and, when the device's record does not offer the
// rate or sample format of the run, what it does offer: on fake devices, and on the
// exclusive-playback plug-in with a device that plays none of the program's rates.
#include <QComboBox>
#include <string>
#include <vector>

#include "app/UiServices.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "platform/profile/Profile.h"
#include "platform/ui/NotifyBridge.h"
#include "tests/app/ExclusiveMainWindow.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

DeviceInfo Device(const std::string& name, std::int32_t id, std::vector<std::int32_t> formats,
                  std::vector<std::int32_t> rates)
{
    DeviceInfo d = MakeDevice(name, name, std::move(formats), std::move(rates), kDeviceHasFormatChoice, 0);
    d.deviceId = id;
    return d;
}

class RefusedFormatTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        InstallUiServices();
        bridge = std::make_unique<NotifyBridge>();
    }
    void TearDown() override
    {
        window.reset();
        bridge.reset();
        RemoveUiServices();
        MainWindowTest::TearDown();
    }

    void Select(int play, int record)
    {
        window->Item<QComboBox>(kPlayDevices)->setCurrentIndex(play);
        window->OnPlayDeviceChanged();
        window->Item<QComboBox>(kRecDevices)->setCurrentIndex(record);
        window->OnRecDeviceChanged();
        window->CheckDlgButton(kAdjustLevels, false);
        for (int id = kTestFR; id <= kTestMLS; ++id)
            Cell(id + 3).checked = id == kTestTHD;
    }

    std::unique_ptr<NotifyBridge> bridge;
};

TEST_F(RefusedFormatTest, TheMessageSaysWhatTheRefusingDeviceOffers)
{
    WriteProfileString("WFOut", "DevName", "[Fake] Out");  // not a first start: nothing is probed
    PluginLog().refusedPlayIds = {1, 2};
    PluginLog().refusedRecIds = {1};
    Open({Device("[Fake] Out", 0, {16, 24}, {44100, 48000}), Device("[Fake] Bare", 1, {}, {}),
          Device("[Fake] Busy", 2, {16, 24}, {44100, 48000})},
         {Device("[Fake] In", 0, {16, 24, 32, 33}, {44100, 48000}), Device("[Fake] In48", 1, {16, 33}, {48000, 96000})},
         true);
    window->show();
    const std::string line = "\n";
    struct Case {
        int play, record;
        std::string text;
    };
    const Case cases[] = {
        // The run is at 44.1 kHz, which the record device does not offer.
        {0, 1,
         "The recording device “[Fake] In48” could not be opened or started." + line +
             "The device offers only 48 kHz, 96 kHz with 16-bit, 32-bit float samples."},
        // A device whose record lists nothing.
        {1, 0,
         "The playback device “[Fake] Bare” could not be opened or started." + line +
             "The device offers no sample rate or format this program can use."},
        // A device that offers the format and refuses all the same: its name alone.
        {2, 0, "The playback device “[Fake] Busy” could not be opened or started."},
    };
    std::size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Select(c.play, c.record);
        window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
        ASSERT_EQ(boxes->Calls().size(), ++shown) << "told once";
        EXPECT_EQ(boxes->Calls().back().text, c.text);
        EXPECT_TRUE(window->IsWindowEnabled());
    }
}

// The rate list offers what the play device offers; when the record device offers none of it,
// the message says that the two share no rate, and lists both in the style of the rate list.
TEST_F(RefusedFormatTest, DevicesThatShareNoRateAreToldSo)
{
    WriteProfileString("WFOut", "DevName", "[Fake] Out48");
    WriteProfileInt("WFOut", "Samp", 4800);
    PluginLog().refusedRecIds = {1};
    Open({Device("[Fake] Out48", 0, {16}, {48000})},
         {Device("[Fake] In", 0, {16}, {44100, 48000}), Device("[Fake] In44", 1, {16, 33}, {44100, 88200})}, true);
    window->show();
    Select(0, 1);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls().back().text,
              "The playback device “[Fake] Out48” and the recording device “[Fake] In44” share no sample rate: the "
              "first offers 48 kHz, the second 44.1 kHz, 88.2 kHz. Choose two devices that can run at the same rate.");
    EXPECT_EQ(window->Item<QComboBox>(kSampleRate)->currentText().toStdString(), "") << "the pair offers no rate";
    EXPECT_TRUE(window->IsWindowEnabled());
}

// A JACK server at 32 kHz and the virtual loop-back, which opens at any rate: the rate list shows
// none, and a loop-back run says that the two share no rate before anything is opened, with or
// without the level adjustment first, instead of running at two rates.
TEST_F(RefusedFormatTest, ALoopbackOfDevicesThatShareNoRateIsToldBeforeAnythingOpens)
{
    WriteProfileString("WFOut", "DevName", "[JACK] wa32");
    const std::vector<std::int32_t> loopbackRates = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    Open({Device("[JACK] wa32", 0, {33}, {32000})},
         {Device("[ALSA] Virtual loop-back", 1, {8, 16, 24, 32, 33}, loopbackRates)}, true);
    window->show();
    for (const bool adjustLevels : {false, true}) {
        SCOPED_TRACE(adjustLevels ? "with the level adjustment" : "tests at once");
        Select(0, 0);
        window->CheckDlgButton(kAdjustLevels, adjustLevels);
        EXPECT_EQ(window->Item<QComboBox>(kSampleRate)->count(), 0) << "the rate list shows none";
        const std::size_t before = boxes->Calls().size();
        window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
        ASSERT_EQ(boxes->Calls().size(), before + 1) << "told once";
        EXPECT_EQ(boxes->Calls().back().text,
                  "The playback device “[JACK] wa32” and the recording device “[ALSA] Virtual loop-back” share no "
                  "sample rate: the first offers 32 kHz, the second 44.1 kHz, 48 kHz, 88.2 kHz, 96 kHz, 176.4 kHz, "
                  "192 kHz, 352.8 kHz, 384 kHz. Choose two devices that can run at the same rate.");
        EXPECT_TRUE(PluginLog().openedPlayIds.empty());
        EXPECT_TRUE(PluginLog().openedRecIds.empty());
        EXPECT_TRUE(window->IsWindowEnabled());
    }
}

TEST_F(RefusedFormatTest, AnExclusiveDeviceWithoutAUsableRateSaysSo)
{
    // A PCM that plays only 8000 Hz: none of the program's rates.
    window = std::make_unique<ExclusiveMainWindow>("quon8k",
                                                   "pcm.quon8k { type plug slave { pcm \"null\" rate 8000 } }");
    window->languageFolder = SourceLanguageFolder();
    window->Create(nullptr);
    QComboBox* play = window->Item<QComboBox>(kPlayDevices);
    const int device = play->findText("[ALSA exclusive] quon8k");
    ASSERT_GE(device, 0);
    window->show();
    Select(device, window->Item<QComboBox>(kRecDevices)->currentIndex());
    const std::size_t before = boxes->Calls().size();
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    ASSERT_EQ(boxes->Calls().size(), before + 1);
    EXPECT_EQ(boxes->Calls().back().text, FormatText(480, "%s", "[ALSA exclusive] quon8k") + "\n" + Text(507));
    EXPECT_TRUE(window->IsWindowEnabled());
}

}  // namespace
}  // namespace apptest
