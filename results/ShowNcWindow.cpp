#include "results/ShowNcWindow.h"

#include "platform/ui/DialogWindow.h"
#include "platform/ui/WinDefs.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

// Marks a window as placed; the value orders the windows of one owner (the last one opened
// has the highest number). Read back to find where the next window cascades from.
constexpr const char* kPlacedOrder = "quonPlacedOrder";
// Set on a window its creator placed; such a window takes no part in the cascade.
constexpr const char* kPlacedByCreator = "quonPlacedByCreator";

QWidget* LastPlacedOf(QWidget* owner, const QWidget* except)
{
    QWidget* last = nullptr;
    int lastOrder = 0;
    for (QObject* child : owner->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w == nullptr || w == except || !w->isWindow() || !w->isVisible())
            continue;
        const int order = w->property(kPlacedOrder).toInt();
        if (order > lastOrder) {
            lastOrder = order;
            last = w;
        }
    }
    return last;
}

QPoint KeptOnScreen(QPoint at, QSize size, const QRect& area)
{
    const int x = std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height()));
    return {x, y};
}

QPoint BesideOwner(const QRect& owner, QSize size, const QRect& area)
{
    if (owner.right() + 1 + size.width() <= area.right() + 1)
        return {owner.right() + 1, owner.top()};
    if (owner.left() - size.width() >= area.left())
        return {owner.left() - size.width(), owner.top()};
    return owner.topLeft() + QPoint(kCascadeStep, kCascadeStep);
}

void PlaceOnFirstShow(QWidget* window)
{
    static int placedCount = 0;
    if (!window->isWindow() || window->property(kPlacedOrder).isValid() || window->property(kPlacedByCreator).toBool())
        return;
    window->setProperty(kPlacedOrder, ++placedCount);
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner == nullptr || !owner->isVisible())
        return;
    const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // A window never shown has no frame yet: its frame is taken to be as thick as the owner's.
    QSize size = window->frameGeometry().size();
    if (size == window->size())
        size += owner->frameGeometry().size() - owner->size();
    QPoint at;
    if (const QWidget* last = LastPlacedOf(owner, window)) {
        at = last->frameGeometry().topLeft() + QPoint(kCascadeStep, kCascadeStep);
        // A cascade that would run off the screen starts again beside the owner.
        if (at.x() + size.width() > area.right() + 1 || at.y() + size.height() > area.bottom() + 1)
            at = BesideOwner(owner->frameGeometry(), size, area);
    } else {
        at = BesideOwner(owner->frameGeometry(), size, area);
    }
    window->move(KeptOnScreen(at, size, area));
}

bool PlacedShow(int showCommand)
{
    return showCommand == ui::SW_SHOW || showCommand == ui::SW_SHOWNORMAL || showCommand == ui::SW_SHOWNOACTIVATE ||
           showCommand == ui::SW_SHOWNA;
}

}  // namespace

void KeepCreatorsPlace(CWnd* window)
{
    if (window != nullptr)
        window->setProperty(kPlacedByCreator, true);
}

int ShowNcWindow(CWnd* window, int showCommand)
{
    if (window == nullptr || window->IsWindowDestroyed())
        return 0;
    if (const auto* dialog = dynamic_cast<const CDialogWindow*>(window); dialog && !dialog->IsCreated())
        return 0;
    if (PlacedShow(showCommand) && !window->isVisible())
        PlaceOnFirstShow(window);
    // A window already shown in the requested state stays as it is; any other state (hidden,
    // minimised, maximised) takes the command.
    window->ShowWindow(showCommand);
    return 1;
}
