#pragma once
// The controls of dialog templates: creation from a template entry, the control id that every
// control carries, and text access that works for every kind.
#include "platform/ui/DialogTemplate.h"

#include <QLabel>
#include <QPoint>
#include <QString>

class QWidget;

namespace ui {

// The id a control is addressed by; -1 when the widget carries none.
void SetControlId(QWidget* control, int id);
int ControlId(const QWidget* control);

// Creates the control of one template entry as a child of parent, placed at its template
// rectangle (converted from dialog units) shifted by origin. The kind decides the widget class
// (see ControlKind); owner-drawn buttons become CGlyphButton.
QWidget* CreateControl(const ControlTemplate& entry, QWidget* parent, QPoint origin = {});

// The kind a control was created as (Custom for widgets that did not come from a template).
ControlKind KindOf(const QWidget* control);

// Window text of a control: caption of buttons, labels and group boxes, contents of edits,
// edit text of combo boxes with an edit field (others: the selected item).
QString ControlText(const QWidget* control);
void SetControlText(QWidget* control, const QString& text);

// A hyperlink control: shows its caption as a link and opens its target when clicked.
class CLinkLabel : public QLabel {
public:
    explicit CLinkLabel(QWidget* parent = nullptr);
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    void SetTarget(const QString& url);
    QString Target() const { return target_; }

private:
    void Refresh();
    QString caption_;
    QString target_;
};

}  // namespace ui
