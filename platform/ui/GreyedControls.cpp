/*
 * Disables the enabled direct child widgets that are not windows themselves and remembers them
 * through guarded pointers, so that one deleted in the meantime is skipped when they are enabled
 * again.
 */
#include "platform/ui/GreyedControls.h"

namespace ui {

GreyedControls::GreyedControls(QWidget& window)
{
    for (QObject* child : window.children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control == nullptr || control->isWindow() || !control->isEnabled())
            continue;
        control->setEnabled(false);
        greyed_.emplace_back(control);
    }
}

GreyedControls::~GreyedControls()
{
    for (const QPointer<QWidget>& control : greyed_)
        if (control)
            control->setEnabled(true);
}

}  // namespace ui
