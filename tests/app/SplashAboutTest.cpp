// The splash and about windows, and pictures of the main window for a look by eye.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/AboutDlg.h"
#include "app/AppIcons.h"
#include "app/SplashDlg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiState.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

// Builds the splash and about windows directly, sets their text or sends them commands, then reads
// back item texts, link targets and grabbed pixels. UI state is reset before and after each test
// here, because one of them switches the timers to manual. The last test runs on the main window's
// own fixture and saves pictures without comparing them.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override { ui::ResetUiState(); }
    void TearDown() override { ui::ResetUiState(); }
};

TEST_F(SplashTest, StatusLineKeepsSixtyThreeCharacters)
{
    CSplashDlg splash(nullptr);
    splash.Create(nullptr);
    const std::string longText(80, 'x');
    splash.SetStatus(longText);
    EXPECT_EQ(splash.statusText, std::string(63, 'x'));
    // Characters, not bytes: 70 Cyrillic letters keep 63 letters.
    std::string cyrillic;
    // The letter takes two bytes in UTF-8, so the string holds 140 bytes. A limit of 63 bytes
    // would keep 31 letters and cut the next in half, while size() counts one unit per Cyrillic
    // letter and must give 63.
    for (int i = 0; i < 70; ++i)
        cyrillic += "ж";
    splash.SetStatus(cyrillic);
    EXPECT_EQ(QString::fromStdString(splash.statusText).size(), 63);
}

TEST_F(SplashTest, EmptyStatusPaintsThePictureOnlyAndTextDrawsAroundItsPoint)
{
    CSplashDlg splash(nullptr);
    splash.Create(nullptr);
    EXPECT_EQ(splash.size(), QSize(510, 182));
    // All pictures are brought to one pixel format, so that a comparison sees colours and not a
    // difference in storage.
    const QImage picture = SplashPicture().convertToFormat(QImage::Format_RGB32);
    const QImage empty = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The window is 182 pixels high and the picture 181, so the bottom row stays out of the
    // comparison.
    EXPECT_EQ(empty.copy(0, 0, 510, 181), picture);
    splash.SetStatus("Loading plug-ins");
    const QImage withText = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Changed pixels lie on the line below y = 165, centred on x = 240.
    int left = 510, right = -1, top = 182;
    // The bounds start inside out (left 510, right -1, top 182), so the first changed pixel sets
    // all three.
    for (int y = 0; y < 181; ++y)
        for (int x = 0; x < 510; ++x)
            if (withText.pixel(x, y) != picture.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
            }
    // Still -1 when no pixel changed; the checks below would then work on the starting values.
    ASSERT_GE(right, 0);
    EXPECT_GE(top, CSplashDlg::kStatusY);
    // The ink of a text is rarely centred to the pixel, as its first and last letters have
    // different side margins, hence the tolerance of 2.
    EXPECT_NEAR((left + right) / 2.0, CSplashDlg::kStatusX, 2.0);
    apptest::SaveScreenshot(splash, "splash.png");
}

TEST_F(SplashTest, ATimerTickClosesTheWindow)
{
    // With manual timers the tick comes from DispatchTimer below, so the test doesn't wait the 700
    // ms.
    ui::SetManualTimers(true);
    CSplashDlg splash(nullptr);
    splash.Create(nullptr);
    splash.ShowWindow(ui::SW_SHOW);
    splash.StartCloseTimer();
    EXPECT_EQ(splash.TimerPeriod(CSplashDlg::kCloseTimer), 700);
    EXPECT_TRUE(splash.DispatchTimer(CSplashDlg::kCloseTimer));
    EXPECT_TRUE(splash.IsWindowDestroyed());
    EXPECT_FALSE(splash.isVisible());
    // A period of 0 means the timer no longer runs once the window is closed.
    EXPECT_EQ(splash.TimerPeriod(CSplashDlg::kCloseTimer), 0);
}

TEST_F(SplashTest, AboutBoxShowsTheProductAndItsLinks)
{
    CAboutDlg about(nullptr);
    about.Create(nullptr);
    EXPECT_EQ(about.GetWindowText(), "About Corvatone Audio Analyzer");
    EXPECT_EQ(about.GetDlgItemText(1056), "CORVATONE AUDIO ANALYZER 6.4.1");
    auto* site = about.Item<ui::CLinkLabel>(CAboutDlg::kWebSiteLink);
    ASSERT_NE(site, nullptr);
    EXPECT_FALSE(site->Target().isEmpty());
    for (int id : CAboutDlg::kCreditLinks) {
        auto* link = about.Item<ui::CLinkLabel>(id);
        ASSERT_NE(link, nullptr) << id;
        EXPECT_FALSE(link->Caption().isEmpty()) << id;
        EXPECT_TRUE(link->Target().startsWith("http")) << id;
        // The alignment value also carries vertical flags; the mask leaves only the horizontal
        // part to compare.
        EXPECT_EQ(link->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << id;
    }
    // The licence notice of an interactive GPL program: licence, no warranty, where the source is.
    const std::string licence = about.GetDlgItemText(CAboutDlg::kLicenceText);
    // Only key phrases are looked up, so the rest of the notice can be reworded without breaking
    // the test.
    for (const char* part : {"GPL-3.0-or-later", "NO WARRANTY", "source code", "LICENSE"})
        EXPECT_NE(licence.find(part), std::string::npos) << part;
    auto* licenceLink = about.Item<ui::CLinkLabel>(CAboutDlg::kLicenceLink);
    ASSERT_NE(licenceLink, nullptr);
    EXPECT_EQ(licenceLink->Target().toStdString(), "https://www.gnu.org/licenses/gpl-3.0.html");
    auto* icon = about.Item<QLabel>(1181);
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    apptest::SaveScreenshot(about, "about-window.png");
    about.SendCommand(ui::IDOK, ui::Notify::Clicked);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(MainWindowTest, PicturesOfTheMainWindow)
{
    const std::vector<DeviceInfo> devices = {
        MakeDevice("MME: Virtual loop-back", "Virtual loop-back", {8, 16, 24, 32, 33}, {44100, 48000, 96000}, 4),
        MakeDevice("MME: USB Audio", "usb")};
    Open(devices, devices);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    SaveScreenshot(*window, "main-window.png");
    // The tree selection must succeed before the next picture, or it would repeat the first one.
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), 1));
    SaveScreenshot(*window, "main-window-second-language.png");
    window->resize(594, 382);
    SaveScreenshot(*window, "main-window-smallest.png");
}

}  // namespace
}  // namespace apptest
