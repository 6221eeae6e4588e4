#include "platform/ui/TextFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/ui/UiFont.h"

namespace ui {

namespace {

// Width, px, a label has for one line of text in font: its contents less the margins and the
// indent QLabel keeps (half an "x" on framed labels when none is set), counted on both sides.
int LabelLineWidth(const QLabel* label, const QFont& font)
{
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? QFontMetrics(font).horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return label->contentsRect().width() - 2 * label->margin() - 2 * indent;
}

// Width, px, a one-line edit has for its text: its width less the frame and the text margins.
int EditLineWidth(const QLineEdit* edit, const QFont&)
{
    const QMargins m = edit->textMargins();
    constexpr int kFrameAndPadding = 2 * 4;  // the style's frame and the edit's own padding
    return edit->width() - m.left() - m.right() - kFrameAndPadding;
}

// The window's font, made smaller until text fits the width the control offers in it.
QFont FittedFont(const QWidget* control, const QString& text, const std::function<int(const QFont&)>& width)
{
    QFont font = control->parentWidget() ? control->parentWidget()->font() : DialogFont();
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    while (QFontMetrics(font).horizontalAdvance(text) > width(font) && pixels > kSmallestFittedPixels)
        font.setPixelSize(--pixels);
    return font;
}

// Height, px, of the edit's text wrapped as the edit wraps it, in font: its lines laid out at the
// width the edit's document gets (the viewport less the margins and the cursor), and the margins.
int EditTextHeight(const QPlainTextEdit* edit, const QFont& font)
{
    const qreal margin = edit->document()->documentMargin();
    const qreal width = edit->viewport()->width() - 2 * margin - edit->cursorWidth();
    QTextOption option = edit->document()->defaultTextOption();
    option.setWrapMode(edit->wordWrapMode());
    qreal height = 2 * margin;
    for (const QString& paragraph : edit->toPlainText().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);  // as the edit lays its lines out
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
    }
    return static_cast<int>(std::ceil(height));
}

}  // namespace

void FitEditLines(QPlainTextEdit* edit)
{
    if (!edit)
        return;
    QFont font = edit->parentWidget() ? edit->parentWidget()->font() : DialogFont();
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    while (EditTextHeight(edit, font) > edit->viewport()->height() && pixels > kSmallestFittedPixels)
        font.setPixelSize(--pixels);
    edit->setFont(font);
}

void FitLabelText(QLabel* label)
{
    if (label)
        label->setFont(FittedFont(label, label->text(), [label](const QFont& f) { return LabelLineWidth(label, f); }));
}

void FitEditText(QLineEdit* edit)
{
    if (edit)
        edit->setFont(FittedFont(edit, edit->text(), [edit](const QFont& f) { return EditLineWidth(edit, f); }));
}

bool LabelTextFits(const QLabel* label)
{
    return QFontMetrics(label->font()).horizontalAdvance(label->text()) <= LabelLineWidth(label, label->font());
}

int TitleBarWidth(const QString& title)
{
    // A bold title of 15 px (11 points on a 96-dpi screen), four square parts of a 32-px title
    // bar (icon and three buttons) and the frame's padding.
    constexpr int kTitlePixels = 15;
    constexpr int kTitleBarParts = 4 * 32;
    constexpr int kPadding = 24;
    QFont font = DialogFont();
    font.setPixelSize(kTitlePixels);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarParts + kPadding;
}

void FitWidthToTitle(QWidget* window)
{
    // Windows without a title bar keep their size.
    if (window == nullptr || window->windowTitle().isEmpty() || (window->windowFlags() & Qt::FramelessWindowHint))
        return;
    const int needed = TitleBarWidth(window->windowTitle());
    if (window->width() >= needed)
        return;
    if (window->minimumWidth() == window->maximumWidth()) {
        window->setFixedWidth(needed);
    } else {
        window->setMaximumWidth(std::max(window->maximumWidth(), needed));
        window->setMinimumWidth(needed);
        window->resize(needed, window->height());
    }
}

}  // namespace ui
