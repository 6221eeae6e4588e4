/*
 * Builds the dialog font and makes it the application's default.
 */
#include "platform/ui/UiFont.h"

#include <QApplication>
#include <QStyleFactory>

namespace ui {

QFont DialogFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // In pixels, so screen DPI cannot change it: 8 * 96 / 72 = 10.67, rounded up.
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void ApplyProgramLook()
{
    // create gives null for an unavailable style; the current one then stays.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setFont(DialogFont());
}

}  // namespace ui
