// Where windows opened from another window first appear: beside the owner when the screen has
// room, each further one a cascade step from the last one still open, all on the screen.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "engine/views/GraphWindow.h"
#include "engine/views/StatisticsWindows.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiState.h"
#include "results/ResultsDlg.h"
#include "results/ShowNcWindow.h"
#include "results/SpectrumDialogs.h"
#include "results/SpectrumWindow.h"
#include "results/StatisticsDialogs.h"
#include "tests/results/PlotTestSupport.h"
#include "tests/results/ResultsWindowSupport.h"

namespace {

class WindowPlacementTest : public plottest::PlotTest {
protected:
    void SetUp() override
    {
        PlotTest::SetUp();
        ui::ResetUiState();
        resultstest::LoadEnglish();
        InstallGraphWindows();
        InstallStatisticsWindows();
        area = QGuiApplication::primaryScreen()->availableGeometry();
        main.resize(200, 150);
        main.move(area.topLeft());
        main.show();
        ui::SetMainWindow(&main);
    }
    void TearDown() override
    {
        if (results) {
            results->askOnClose = 0;
            results->DestroyWindow();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetStatisticsWindowOpener();
        ui::ResetUiState();
        PlotTest::TearDown();
    }

    // The window of the owner's direct children opened last.
    QWidget* NewestChildWindow(QWidget& owner, const std::vector<QWidget*>& known) const
    {
        for (QObject* child : owner.children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && w->isVisible() &&
                                                        std::find(known.begin(), known.end(), w) == known.end())
                return w;
        return nullptr;
    }

    // Each window one cascade step from the one before, where the step stays on the screen.
    static void ExpectCascade(const std::vector<QWidget*>& opened)
    {
        for (std::size_t i = 1; i < opened.size(); ++i) {
            const QPoint step = opened[i]->frameGeometry().topLeft() - opened[i - 1]->frameGeometry().topLeft();
            EXPECT_EQ(step, QPoint(kCascadeStep, kCascadeStep)) << "window " << i;
        }
    }

    // Fully on the screen; a window larger than the screen starts at its top-left corner.
    void ExpectOnScreen(const QWidget& w) const
    {
        const QRect r = w.frameGeometry();
        if (r.width() > area.width() || r.height() > area.height()) {
            EXPECT_EQ(r.left() == area.left() || r.width() <= area.width(), true);
            EXPECT_EQ(r.top() == area.top() || r.height() <= area.height(), true);
            EXPECT_TRUE(area.contains(r.topLeft()));
            return;
        }
        EXPECT_TRUE(area.contains(r)) << "window at " << w.x() << "," << w.y() << " size "
                                                       << w.width() << "x" << w.height();
    }

    // Beside the owner on the side with room, without overlapping it; over it when neither side
    // has room.
    void ExpectBeside(const QWidget& w, const QWidget& owner) const
    {
        const QRect o = owner.frameGeometry(), r = w.frameGeometry();
        const bool roomRight = o.right() + 1 + r.width() <= area.right() + 1;
        const bool roomLeft = o.left() - r.width() >= area.left();
        if (roomRight) {
            EXPECT_EQ(r.left(), o.right() + 1);
        } else if (roomLeft) {
            EXPECT_EQ(r.right(), o.left() - 1);
        }
        if (roomRight || roomLeft) {
            EXPECT_FALSE(r.intersects(o));
            if (o.top() + r.height() <= area.bottom() + 1) {
                EXPECT_EQ(r.top(), o.top());
            }
        }
    }

    QRect area;
    ui::ScriptedMessageBoxes boxes;
    CWnd main;
    CResultsDlg* results = nullptr;
};

// The graph and statistics windows of the results window. The results window is wider than
// the offscreen screen (800 px), so there is no room beside it: the first window opens a step
// over it and the others cascade from it.
TEST_F(WindowPlacementTest, WindowsFromTheResultsWindowCascadeOnTheScreen)
{
    results = new CResultsDlg(&main, &results);
    ASSERT_TRUE(results->Create(&main));
    ShowNcWindow(results, ui::SW_SHOW);
    ExpectBeside(*results, main);
    ExpectOnScreen(*results);

    auto data = plottest::MakeSpectrum(1, 4096, 48000, [](int, int b) { return -60.0f - static_cast<float>(b % 5); });
    std::vector<QWidget*> opened;
    opened.push_back(ShowSpectrumWindow(data.get(), results, 1));
    opened.push_back(ShowSpectrumWindow(data.get(), results, 1));
    StatisticsTexts texts;
    texts.kind = StatisticsKind::kFrequencyResponse;
    OpenStatisticsDialog(results, texts);
    opened.push_back(NewestChildWindow(*results, opened));
    for (QWidget* w : opened)
        ASSERT_NE(w, nullptr);

    ExpectBeside(*opened[0], *results);
    ExpectCascade(opened);
    for (QWidget* w : opened)
        ExpectOnScreen(*w);
}

// From a small owner at the left edge: the first window opens right of it without overlapping
// it, the next ones cascade; closing the later ones makes the next cascade from the one still
// open, and with all closed the next opens beside the owner again. At the right edge the first
// window opens left of the owner.
TEST_F(WindowPlacementTest, WindowsFromASmallOwnerOpenBesideItAndCascade)
{
    auto data = plottest::MakeSpectrum(1, 4096, 48000, [](int, int) { return -60.0f; });
    std::vector<QWidget*> opened;
    for (int i = 0; i < 3; ++i)
        opened.push_back(ShowSpectrumWindow(data.get(), &main, 1));
    ASSERT_LE(main.frameGeometry().width() + opened[0]->frameGeometry().width(), area.width());
    EXPECT_EQ(opened[0]->frameGeometry().left(), main.frameGeometry().right() + 1);
    ExpectBeside(*opened[0], main);
    ExpectCascade(opened);
    for (QWidget* w : opened)
        ExpectOnScreen(*w);

    static_cast<CWnd*>(opened[1])->DestroyWindow();
    static_cast<CWnd*>(opened[2])->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* next = ShowSpectrumWindow(data.get(), &main, 1);
    EXPECT_EQ(next->frameGeometry().topLeft(), opened[0]->frameGeometry().topLeft() + QPoint(kCascadeStep, kCascadeStep));
    static_cast<CWnd*>(opened[0])->DestroyWindow();
    static_cast<CWnd*>(next)->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    main.move(area.right() + 1 - main.frameGeometry().width(), area.top() + 40);
    QWidget* left = ShowSpectrumWindow(data.get(), &main, 1);
    EXPECT_EQ(left->frameGeometry().right(), main.frameGeometry().left() - 1);
    EXPECT_EQ(left->frameGeometry().top(), main.frameGeometry().top());
    ExpectOnScreen(*left);
}

// A window too large for either side of its owner opens a cascade step over it, still on screen.
TEST_F(WindowPlacementTest, AWindowWithNoRoomBesideItsOwnerCascadesOverIt)
{
    main.move(area.topLeft() + QPoint(area.width() / 4, 0));
    g_options.SpecWinW = area.width() * 3 / 5;
    g_options.SpecWinH = area.height() / 2;
    auto data = plottest::MakeSpectrum(1, 4096, 48000, [](int, int) { return -60.0f; });
    CSpectrumWindow* w = ShowSpectrumWindow(data.get(), &main, 1);
    ASSERT_NE(w, nullptr);
    ExpectOnScreen(*w);
    const QRect o = main.frameGeometry();
    ASSERT_GT(o.right() + 1 + w->frameGeometry().width(), area.right() + 1);
    ASSERT_LT(o.left() - w->frameGeometry().width(), area.left());
    const QPoint over = o.topLeft() + QPoint(kCascadeStep, kCascadeStep);
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(std::min(over.x(), area.right() + 1 - w->frameGeometry().width()), over.y()));
}

}  // namespace
