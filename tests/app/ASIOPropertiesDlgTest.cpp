// The JACK properties window, opened by the main window's Properties button: it shows the
// plug-in's report, fills the route lists from the channel list with the plug-in's routes
// selected, and every way of closing it stores the four routes in the profile, sends them to the
// plug-in and gives back the driver's use it took. Also on a real JACK server with AsioLink.so.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "app/ASIOPropertiesDlg.h"
#include "core/LanguageTexts.h"
#include "platform/profile/Profile.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using mainwin::kProperties;

ASIOPropertiesDlg* ShownDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<ASIOPropertiesDlg*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

QComboBox* List(ASIOPropertiesDlg& d, int id) { return d.Item<QComboBox>(id); }

enum class ClosePath { CloseBox, Escape, Enter };

class PropertiesWindowTest : public MainWindowTest, public ::testing::WithParamInterface<ClosePath> {
protected:
    // Presses the main window's Properties button; `inside` runs while the window is up and
    // must close it.
    void RunWindow(const std::function<void(ASIOPropertiesDlg&)>& inside)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ASIOPropertiesDlg* d = ShownDialog();
            ASSERT_NE(d, nullptr);
            ran = true;
            inside(*d);
        });
        window->Item<QPushButton>(kProperties)->click();
        EXPECT_TRUE(ran);
        EXPECT_EQ(ShownDialog(), nullptr);
    }
};

TEST_P(PropertiesWindowTest, ShowsReportAndRoutesAndStoresThemOnEveryClosePath)
{
    PluginLog().report = "Device: box\n\nFeatures:\nInput channels: 8\n";
    PluginLog().routes = {0, 2, 3, 0, 1};
    Open({MakeDevice("[JACK] box", "box", {16}, {44100}, 5, 0)}, {MakeDevice("Rec", "rec")}, true);
    ASSERT_TRUE(window->GetDlgItem(kProperties)->isEnabled());
    PluginLog().callCodes.clear();

    RunWindow([](ASIOPropertiesDlg& d) {
        EXPECT_EQ(d.GetWindowText(), "JACK server properties");
        EXPECT_EQ(d.GetDlgItemText(ASIOPropertiesDlg::kReport), "Device: box\n\nFeatures:\nInput channels: 8\n");
        EXPECT_EQ(d.GetDlgItemText(1169), "Input");
        EXPECT_EQ(d.GetDlgItemText(1175), "Channel 2");
        EXPECT_FALSE(d.GetDlgItem(ASIOPropertiesDlg::kDriverPanel)->isEnabled());
        const int selected[4] = {2, 3, 0, 1};
        const int ids[4] = {ASIOPropertiesDlg::kInputLeft, ASIOPropertiesDlg::kInputRight,
                            ASIOPropertiesDlg::kOutputLeft, ASIOPropertiesDlg::kOutputRight};
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(List(d, ids[i])->count(), 8);
            EXPECT_EQ(List(d, ids[i])->currentIndex(), selected[i]);
        }
        EXPECT_EQ(List(d, ASIOPropertiesDlg::kInputRight)->currentText(), "in 4");
        EXPECT_EQ(List(d, ASIOPropertiesDlg::kOutputLeft)->currentText(), "out 1");
        List(d, ASIOPropertiesDlg::kOutputRight)->setCurrentIndex(5);  // the user's choice
        switch (GetParam()) {
        case ClosePath::CloseBox: d.close(); break;
        case ClosePath::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
        case ClosePath::Enter: QTest::keyClick(&d, Qt::Key_Return); break;
        }
    });
    // Prepared: report, use, channels; opened: channels, routes; closed: channels (the server is
    // still there), routes, use given back.
    EXPECT_EQ(PluginLog().callCodes, (std::vector<std::int32_t>{3, 1, 5, 5, 6, 5, 7, 2}));
    EXPECT_EQ(std::vector<std::int32_t>(PluginLog().lastRoute.begin() + 1, PluginLog().lastRoute.end()),
              (std::vector<std::int32_t>{2, 3, 0, 5}));
    EXPECT_EQ(StoredInt(DriverRouteSection("box").c_str(), "InputChannel1"), 2);
    EXPECT_EQ(StoredInt(DriverRouteSection("box").c_str(), "InputChannel2"), 3);
    EXPECT_EQ(StoredInt(DriverRouteSection("box").c_str(), "OutputChannel1"), 0);
    EXPECT_EQ(StoredInt(DriverRouteSection("box").c_str(), "OutputChannel2"), 5);
}

std::string PathName(const ::testing::TestParamInfo<ClosePath>& path)
{
    static const char* const kNames[] = {"CloseBox", "Escape", "Enter"};
    return kNames[static_cast<int>(path.param)];
}

INSTANTIATE_TEST_SUITE_P(Paths, PropertiesWindowTest,
                         ::testing::Values(ClosePath::CloseBox, ClosePath::Escape, ClosePath::Enter), PathName);

// No channels: the driver is not reached, whatever its report says (here more than the lines
// of a driver that could not be loaded). The window says so, the lists stay empty, and the
// stored routes stay as they are; none is sent.
TEST_F(MainWindowTest, PropertiesWindowWithoutChannelsSaysTheServerIsNotRunningAndKeepsTheRoutes)
{
    PluginLog().inputNames.clear();
    PluginLog().outputNames.clear();
    PluginLog().report = "Device: gone\n\nFeatures:\nInput channels: error\nOutput channels: error\n";
    WriteProfileInt(DriverRouteSection("gone"), "OutputChannel2", 3);
    Open({MakeDevice("[JACK] gone", "gone", {16}, {44100}, 5, 0)}, {MakeDevice("Rec", "rec")}, true);
    PluginLog().callCodes.clear();
    std::string report;
    QTimer::singleShot(0, [&] {
        ASIOPropertiesDlg* d = ShownDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(List(*d, ASIOPropertiesDlg::kInputLeft)->count(), 0);
        report = d->GetDlgItemText(ASIOPropertiesDlg::kReport);
        d->close();
    });
    window->Item<QPushButton>(kProperties)->click();
    EXPECT_EQ(report, PluginLog().report + "\n" + FormatText(582, "%s", "[JACK] gone"));
    EXPECT_EQ(PluginLog().callCodes, (std::vector<std::int32_t>{3, 1, 5, 5, 6, 2}));
    EXPECT_EQ(StoredInt(DriverRouteSection("gone").c_str(), "OutputChannel2"), 3);
    EXPECT_EQ(StoredInt(DriverRouteSection("gone").c_str(), "InputChannel1"), -12345);
}

// Prepared but never shown (the window could not run): the driver's use is given back all the same.
TEST_F(MainWindowTest, PropertiesWindowThatNeverRanGivesTheDriverBack)
{
    Open({MakeDevice("[JACK] box", "box", {16}, {44100}, 5, 0)}, {MakeDevice("Rec", "rec")}, true);
    PluginLog().callCodes.clear();
    {
        ASIOPropertiesDlg dialog;
        dialog.Prepare(window->soundManager.plugins[0].get(), 0, "box");
    }
    EXPECT_EQ(PluginLog().callCodes, (std::vector<std::int32_t>{3, 1, 5, 2}));
}

// AsioLink.so on a running JACK server (scripts/test.sh starts them): the report of the server,
// its ports in the lists; closing gives the server back, so another server can then be opened.
TEST_F(MainWindowTest, PropertiesWindowOfARunningJackServer)
{
    if (!std::getenv("QUON6_JACK_SERVERS"))
        GTEST_SKIP() << "no JACK servers (scripts/test.sh starts them)";
    Open();
    CSoundManager sound;
    ASSERT_TRUE(sound.LoadPlugin("AsioLink.dll"));
    int at48 = -1, at44 = -1;
    for (std::size_t i = 0; i < sound.playDevices.size(); ++i) {
        const DeviceInfo& d = sound.playDevices[i];
        if (d.sampleRates[1] == 0 && d.sampleRates[0] == 48000)
            at48 = static_cast<int>(i);
        if (d.sampleRates[1] == 0 && d.sampleRates[0] == 44100)
            at44 = static_cast<int>(i);
    }
    ASSERT_GE(at48, 0);
    ASSERT_GE(at44, 0);
    DevicePluginTable* plugin = sound.PluginOfPlayDevice(static_cast<std::uint32_t>(at48));
    AsioChannelRoute routes{0, 2, 3, 2, 3};
    plugin->Call(kCallSetRoutes, &routes);

    QTimer::singleShot(0, [&] {
        ASIOPropertiesDlg* d = ShownDialog();
        ASSERT_NE(d, nullptr);
        const std::string report = d->GetDlgItemText(ASIOPropertiesDlg::kReport);
        EXPECT_NE(report.find(std::string("Device: ") + sound.playDevices[at48].deviceName), std::string::npos);
        EXPECT_NE(report.find("Input channels: 4\nOutput channels: 4\n"), std::string::npos);
        EXPECT_NE(report.find(" 48000 Hz - supported\n"), std::string::npos);
        EXPECT_NE(report.find(" 44100 Hz - not supported\n"), std::string::npos);
        EXPECT_EQ(List(*d, ASIOPropertiesDlg::kInputLeft)->currentText(), "loopback:capture_1");
        EXPECT_EQ(List(*d, ASIOPropertiesDlg::kOutputRight)->currentText(), "loopback:playback_2");
        EXPECT_EQ(List(*d, ASIOPropertiesDlg::kOutputLeft)->count(), 4);
        SaveScreenshot(*d, "jack-properties.png");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    ASIOPropertiesDlg dialog;
    const DeviceInfo& device = sound.playDevices[static_cast<std::size_t>(at48)];
    dialog.Prepare(plugin, device.deviceId, device.deviceName);
    dialog.DoModal();
    EXPECT_EQ(StoredInt(DriverRouteSection(device.deviceName).c_str(), "InputChannel1"), 2);
    EXPECT_EQ(StoredInt(DriverRouteSection(device.deviceName).c_str(), "OutputChannel2"), 3);

    // The window's use is given back: the other server opens.
    sound.playFormat.deviceListIndex = at44;
    sound.playFormat.sampleRate = 44100;
    EXPECT_EQ(sound.OpenPlay(), 1);
    EXPECT_EQ(sound.ClosePlay(), 1);
}

}  // namespace
}  // namespace apptest
