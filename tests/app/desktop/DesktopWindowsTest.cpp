// On a desktop (a real X server with a window manager, run-on-desktop.sh): every question and
// message shows in front of the window that asked, active, and that window is in front again,
// active, once it has gone; the main window does not come in front of the results and graph
// windows on the way.
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>

#include "app/StatCalDlg.h"
#include "app/UiServices.h"
#include "core/TestIds.h"
#include "engine/results/ResultContainers.h"
#include "engine/views/GraphWindow.h"
#include "platform/ui/GlyphButton.h"
#include "platform/ui/NotifyBridge.h"
#include "platform/ui/RecentFolderFileDialog.h"
#include "results/ResultsDlg.h"
#include "results/SlotDialogs.h"
#include "results/SpectrumWindow.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/desktop/DesktopSupport.h"
#include "tests/support/TestSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

// While modal loops run: each window of type W that shows is given a moment to come in front;
// whether the window manager shows it active and topmost is noted, then act closes it.
template <class W>
class CheckInFront {
public:
    explicit CheckInFront(std::function<void(W&)> act) : act_(std::move(act))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(20);
    }
    int seen = 0;
    int inFront = 0;
    std::string report;  // what the window manager showed when one was not in front

    // Runs the event loop until count windows have been answered (at most ten seconds).
    bool WaitFor(int count)
    {
        const QDeadlineTimer deadline(10000);
        while (seen < count && !deadline.hasExpired())
            QTest::qWait(20);
        return seen >= count;
    }

private:
    void Poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<W*>(w);
            if (d == nullptr || !d->isVisible() || d == answered_)
                continue;
            if (current_ != d) {
                current_ = d;
                clock_.start();
            }
            const bool front = desktop::IsActiveAndTopmost(d);
            // The window manager takes a moment to map, stack and focus a new window.
            if (!front && clock_.elapsed() < 3000)
                return;
            if (front)
                ++inFront;
            else
                report += desktop::Describe() + "\n";
            ++seen;
            answered_ = d;
            act_(*d);
            return;
        }
    }
    std::function<void(W&)> act_;
    QTimer timer_;
    QPointer<QWidget> current_;
    QPointer<QWidget> answered_;
    QElapsedTimer clock_;
};

void PressOk(QMessageBox& box) { box.button(QMessageBox::Ok)->click(); }

class DesktopWindowsTest : public ServicesMainWindowTest {
protected:
    void SetUp() override
    {
        ServicesMainWindowTest::SetUp();
        boxes.reset();  // real message boxes: the window manager stacks them
    }

    // The main window on the virtual loop-back, only the THD test ticked, no level adjustment.
    void OpenOnLoopback()
    {
        window = std::make_unique<WaveDeviceMainWindow>();
        window->languageFolder = SourceLanguageFolder();
        window->Create(nullptr);
        for (auto [combo, devices] : {std::pair{kPlayDevices, &window->soundManager.playDevices},
                                      std::pair{kRecDevices, &window->soundManager.recordDevices}}) {
            int index = -1;
            for (std::size_t i = 0; i < devices->size(); ++i)
                if (std::strstr((*devices)[i].displayName, "Virtual loop-back") != nullptr)
                    index = static_cast<int>(i);
            ASSERT_GE(index, 0);
            window->Item<QComboBox>(combo)->setCurrentIndex(index);
        }
        window->OnPlayDeviceChanged();
        window->OnRecDeviceChanged();
        window->CheckDlgButton(kAdjustLevels, false);
        for (int id = kTestFR; id <= kTestMLS; ++id)
            Cell(id + 3).checked = id == kTestTHD;
        window->show();
        ASSERT_TRUE(desktop::WaitUntilActiveAndTopmost(window.get())) << desktop::Describe();
    }

    // A loop-back run whose results land in slot 1 of the results window.
    CResultsDlg* RunIntoResultsWindow()
    {
        CheckInFront<CSelectSlotDlg> slot([](CSelectSlotDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
        window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
        const QDeadlineTimer deadline(60000);
        while (!window->IsWindowEnabled() && !deadline.hasExpired())
            QTest::qWait(20);
        EXPECT_TRUE(window->IsWindowEnabled());
        EXPECT_EQ(slot.seen, 1);
        EXPECT_EQ(slot.inFront, 1) << slot.report;
        return window->resultsWindow;
    }
};

// A graph window of a flat response, owned by the results window as the results' graphs are.
CSpectrumWindow* ShowGraph(CWnd* owner)
{
    FRData data(2, 3, 44100.0f);
    const float freq[3] = {20.0f, 1000.0f, 20000.0f};
    for (int p = 0; p < 3; ++p) {
        data.freq[p] = freq[p];
        data.curves[0][p] = data.curves[1][p] = 0.0f;
    }
    GraphWindow* graph = CreateGraphWindow(owner);
    graph->SetFrData(&data);
    graph->SetLevelRange(-10, 10, -20, 20);
    graph->SetFreqRange(20, 20000, 20, 20000);
    graph->SetTitle("Frequency response");
    graph->Show(GraphWindow::kShow);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<CSpectrumWindow*>(w); s && s->isVisible())
            return s;
    return nullptr;
}

TEST_F(DesktopWindowsTest, AfterARunTheResultsWindowsMessagesAndCloseQuestionAreInFront)
{
    OpenOnLoopback();
    CResultsDlg* results = RunIntoResultsWindow();
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(desktop::WaitUntilActiveAndTopmost(results)) << desktop::Describe();

    // A message of the results window (subtraction with one filled slot), and the window after it.
    {
        CheckInFront<QMessageBox> message(&PressOk);
        results->SendCommand(resultswin::kCorrect, ui::Notify::Clicked);
        EXPECT_EQ(message.seen, 1);
        EXPECT_EQ(message.inFront, 1) << message.report;
    }
    EXPECT_TRUE(desktop::WaitUntilActiveAndTopmost(results)) << desktop::Describe();

    // Its close box: the question, and the window after Cancel.
    {
        CheckInFront<CCloseResultsDlg> question(
            [](CCloseResultsDlg& d) { d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked); });
        desktop::CloseByWindowManager(results);
        ASSERT_TRUE(question.WaitFor(1));
        EXPECT_EQ(question.inFront, 1) << question.report;
    }
    ASSERT_NE(window->resultsWindow, nullptr);
    EXPECT_TRUE(desktop::WaitUntilActiveAndTopmost(results)) << desktop::Describe();

    // The program's close box asks the same question, in front of the main window that asked.
    desktop::ActivateByWindowManager(window.get());
    ASSERT_TRUE(desktop::WaitUntilActiveAndTopmost(window.get())) << desktop::Describe();
    {
        CheckInFront<CCloseResultsDlg> question(
            [](CCloseResultsDlg& d) { d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked); });
        desktop::CloseByWindowManager(window.get());
        ASSERT_TRUE(question.WaitFor(1));
        EXPECT_EQ(question.inFront, 1) << question.report;
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(desktop::WaitUntilActiveAndTopmost(window.get())) << desktop::Describe();
}

// The level adjustment of a loop-back run: its level window opens in front, active, beside its
// live spectrum (which opens after it) on the screen, not behind it.
TEST_F(DesktopWindowsTest, LevelWindowOpensInFrontBesideItsSpectrum)
{
    OpenOnLoopback();
    window->CheckDlgButton(kAdjustLevels, true);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    CStatCalDlg* meter = nullptr;
    CSpectrumWindow* spectrum = nullptr;
    const QDeadlineTimer opened(30000);
    while ((meter == nullptr || spectrum == nullptr) && !opened.hasExpired()) {
        QTest::qWait(20);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = dynamic_cast<CStatCalDlg*>(w); m && m->isVisible())
                meter = m;
            if (auto* s = dynamic_cast<CSpectrumWindow*>(w); s && s->isVisible())
                spectrum = s;
        }
    }
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(spectrum, nullptr);
    // A few rounds: the spectrum is updated, the level window stays in front.
    QTest::qWait(1500);
    EXPECT_TRUE(desktop::WaitUntilActiveAndTopmost(meter)) << desktop::Describe();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect m = meter->frameGeometry(), s = spectrum->frameGeometry();
    EXPECT_TRUE(screen.contains(m)) << "level window at " << m.x() << "," << m.y() << " " << m.width() << "x" << m.height();
    EXPECT_TRUE(screen.contains(s)) << "spectrum at " << s.x() << "," << s.y() << " " << s.width() << "x" << s.height();
    const QRect both = m.intersected(s);
    EXPECT_LE(both.width() * both.height(), m.width() * m.height() / 20)
        << "the spectrum covers the level window: level window " << m.x() << "," << m.y() << " " << m.width() << "x"
        << m.height() << ", spectrum " << s.x() << "," << s.y() << " " << s.width() << "x" << s.height();
    SaveScreenshot(*meter, "desktop-level-window.png");
    // The whole desktop, as the user sees both windows.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        primary->grabWindow(0).save(
            QString::fromStdString((testsupport::BinDir() / ".." / "screenshots" / "desktop-level-adjustment.png").string()));

    meter->SendCommand(ui::IDCANCEL, ui::Notify::Clicked);
    const QDeadlineTimer ended(30000);
    while (!window->IsWindowEnabled() && !ended.hasExpired())
        QTest::qWait(20);
    EXPECT_TRUE(window->IsWindowEnabled());
}

TEST_F(DesktopWindowsTest, APngSaveAndItsMessageAreInFrontOfTheGraphWindowWhichStaysInFront)
{
    Open({MakeDevice("[ALSA] Card", "card")}, {MakeDevice("[ALSA] Card", "card")});
    window->show();
    ASSERT_TRUE(desktop::WaitUntilActiveAndTopmost(window.get())) << desktop::Describe();
    window->OpenResultsWindow();
    ASSERT_NE(window->resultsWindow, nullptr);
    CSpectrumWindow* graph = ShowGraph(window->resultsWindow);
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(desktop::WaitUntilActiveAndTopmost(graph)) << desktop::Describe();

    // The chooser of the program's own, answered with a file that cannot be written (no file can
    // be made in /proc): the PNG writer's failure is told.
    CheckInFront<ui::RecentFolderFileDialog> chooser([](ui::RecentFolderFileDialog& d) {
        d.selectFile(QStringLiteral("/proc/graph.png"));
        QMetaObject::invokeMethod(&d, "accept");
    });
    CheckInFront<QMessageBox> message(&PressOk);
    graph->Item<CGlyphButton>(graphwin::kSavePng)->click();
    EXPECT_EQ(chooser.seen, 1);
    EXPECT_EQ(chooser.inFront, 1) << chooser.report;
    EXPECT_EQ(message.seen, 1);
    EXPECT_EQ(message.inFront, 1) << message.report;
    EXPECT_TRUE(desktop::WaitUntilActiveAndTopmost(graph)) << desktop::Describe();
}

}  // namespace
}  // namespace apptest
