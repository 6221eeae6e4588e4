// A skin chosen in the options tree reaches the windows that are open, not only the new ones.
#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "app/Skins.h"
#include "results/ResultsDlg.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

constexpr int kSkinRowGroup = 3;
constexpr int kSkinRowChild = 9;

// Pixels that differ between two pictures of the same size (all of them when the sizes differ).
int DifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST_F(MainWindowTest, AnOpenResultsWindowTakesTheSkinChosenMeanwhile)
{
    Open();
    window->show();
    ASSERT_EQ(ValueText(kSkinRowGroup, kSkinRowChild), "Quon");
    window->OpenResultsWindow();
    ASSERT_NE(window->resultsWindow, nullptr);
    const QImage quon = window->resultsWindow->grab().toImage();

    // "XP", then the window as it looks when it is opened under that skin.
    ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(kSkinRowGroup, kSkinRowChild), 1));
    QCoreApplication::processEvents();
    const QImage switched = window->resultsWindow->grab().toImage();
    SaveScreenshot(*window->resultsWindow, "results-window-after-skin-change.png");
    window->resultsWindow->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window->resultsWindow, nullptr);
    window->OpenResultsWindow();
    const QImage fresh = window->resultsWindow->grab().toImage();
    SaveScreenshot(*window->resultsWindow, "results-window-opened-in-skin.png");

    EXPECT_GT(DifferentPixels(quon, fresh), quon.width() * quon.height() / 2) << "the skins differ";
    EXPECT_EQ(DifferentPixels(switched, fresh), 0);
}

}  // namespace
}  // namespace apptest
