/*
 * Extends Qt's own file dialog with a row for recent folders and completes typed names with a file
 * type. The request is turned into dialog settings in the constructor, including the filter text,
 * which is rewritten from pipe-separated pairs into Qt's form. The added label and list are not
 * managed by the layout: an empty row widget reserves their room, and an event filter on the
 * neighbouring widgets places them again whenever one of those moves, resizes or appears. The run
 * function shows the dialog in a local event loop and collects the paths and the filter number
 * before deleting it.
 */
#include "platform/ui/RecentFolderFileDialog.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/UiState.h"
#include "platform/ui/UiText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace ui {

namespace {

// The added row (a child template of 360 x 16 dialog units): the label and the list of recent
// folders.
const ControlTemplate kRowLabel{RecentFolderFileDialog::kLabelId, ControlKind::Label, 13, 2, 61, 9, "Recent folders:",
                                kNoWrap};
const ControlTemplate kRowCombo{RecentFolderFileDialog::kComboId, ControlKind::DropList, 85, 0, 173, 82, ""};

// Qt separates patterns by spaces: "*.txt;*.csv" becomes "*.txt *.csv".
QString PatternsOf(const QString& patterns) { return patterns.split(';', Qt::SkipEmptyParts).join(' '); }

QWidget* VisibleFileList(const QFileDialog* dialog)
{
    for (const char* name : {"listView", "treeView"}) {
        auto* view = dialog->findChild<QAbstractItemView*>(QString::fromLatin1(name));
        // Visibility is asked relative to the dialog, so the right view is found even before the
        // dialog itself is on screen.
        if (view && view->isVisibleTo(dialog))
            return view;
    }
    return nullptr;
}

// The extensions of a "|"-separated filter's "*.ext" patterns, in lower case; wildcard ones are
// no file type's.
std::vector<std::string> FilterExtensions(const std::string& filter)
{
    std::vector<std::string> extensions;
    const QStringList parts = ToQt(filter).split('|');
    // The odd parts hold the patterns, the even ones the descriptions. "Text|*.TXT;*.*" gives just
    // "txt".
    for (qsizetype i = 1; i < parts.size(); i += 2)
        for (const QString& pattern : parts[i].split(';', Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            if (p.startsWith(QLatin1String("*.")) && p.size() > 2 && !p.mid(2).contains('*') && !p.mid(2).contains('?'))
                extensions.push_back(FromQt(p.mid(2).toLower()));
        }
    return extensions;
}

}  // namespace

// With filter "Table|*.csv" and default "txt": "a" becomes "a.txt", "a." becomes "a.txt", "a.b"
// becomes "a.b.txt", while "a.csv" and "a.TXT" stay. A dot counts only after the last slash, so
// "x.csv/a" still gets its extension. The default extension is expected without a dot; when it is
// empty, or the name ends in a slash, the name is returned as it is.
std::string NameWithTypeExtension(const std::string& name, const std::string& filter,
                                  const std::string& defaultExtension)
{
    const std::size_t slash = name.find_last_of('/');
    const std::string last = name.substr(slash == std::string::npos ? 0 : slash + 1);
    if (defaultExtension.empty() || last.empty())
        return name;
    const std::size_t dot = last.rfind('.');
    if (dot != std::string::npos) {
        std::vector<std::string> extensions = FilterExtensions(filter);
        extensions.push_back(FromQt(ToQt(defaultExtension).toLower()));
        const std::string extension = FromQt(ToQt(last.substr(dot + 1)).toLower());
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            return name;
        if (dot + 1 == last.size())
            return name + defaultExtension;
    }
    return name + "." + defaultExtension;
}

QStringList NameFiltersFromPipes(const std::string& filter)
{
    const QStringList parts = ToQt(filter).split('|');
    QStringList out;
    // Takes the parts in pairs; a last part without a partner is left out, and the empty pair
    // after a closing "||" ends the list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = PatternsOf(parts[i + 1].trimmed());
        if (description.isEmpty() && patterns.isEmpty())
            break;
        // Qt reads the patterns from the parentheses, so a description that already ends in some
        // has them replaced: "Text (*.txt)|*.txt;*.log" becomes "Text (*.txt *.log)" and not a
        // text with two pairs.
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('(')))
            out << description.left(description.lastIndexOf('(')) + '(' + patterns + ')';
        else
            out << description + " (" + patterns + ')';
    }
    return out;
}

RecentFolderFileDialog::RecentFolderFileDialog(const FileDialogRequest& request, QWidget* parent) : QFileDialog(parent)
{
    // The native dialog has no Qt child widgets; the lookups by object name and the added row
    // below need Qt's own.
    setOption(QFileDialog::DontUseNativeDialog);
    setFont(DialogFont());
    setViewMode(QFileDialog::List);
    setAcceptMode(request.openDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (request.flags & OFN_ALLOWMULTISELECT)
        setFileMode(QFileDialog::ExistingFiles);
    else if (request.openDialog && (request.flags & OFN_FILEMUSTEXIST))
        setFileMode(QFileDialog::ExistingFile);
    else
        setFileMode(QFileDialog::AnyFile);
    // The option is the reverse of the flag: without OFN_OVERWRITEPROMPT no question is asked.
    setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & OFN_OVERWRITEPROMPT));
    if (!request.title.empty())
        setWindowTitle(ToQt(request.title));
    if (!request.defaultExtension.empty())
        setDefaultSuffix(ToQt(request.defaultExtension));
    typeFilter_ = request.filter;
    defaultExtension_ = request.defaultExtension;
    const QStringList filters = NameFiltersFromPipes(request.filter);
    if (!filters.isEmpty()) {
        setNameFilters(filters);
        // The index counts from 1, so 2 selects filters[1]; 0, a negative or a too large one
        // selects the first filter.
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
        selectNameFilter(filters[index - 1]);
    }
    if (!request.initialFolder.empty())
        setDirectory(ToQt(request.initialFolder));
    if (!request.fileName.empty())
        selectFile(ToQt(request.fileName));

    label_ = static_cast<QLabel*>(CreateControl(kRowLabel, this));
    combo_ = static_cast<QComboBox*>(CreateControl(kRowCombo, this));
    label_->setObjectName(QStringLiteral("recentFoldersLabel"));
    combo_->setObjectName(QStringLiteral("recentFoldersCombo"));
    label_->resize(std::max(label_->width(), label_->sizeHint().width()), label_->height());
    // The label column of the dialog is as wide as the added label, so that the combo boxes,
    // which start right of that column, never cover it.
    if (QWidget* typeLabel = findChild<QWidget*>(QStringLiteral("fileTypeLabel")))
        typeLabel->setMinimumWidth(label_->width());
    for (const std::string& folder : request.recentFolders)
        combo_->addItem(ToQt(folder));
    if (combo_->count() > 0)
        combo_->setCurrentIndex(0);
    // Qt sends activated only for a choice made by the user, so filling the list above does not
    // change the folder, while picking the entry already shown does go to it.
    connect(combo_, &QComboBox::activated, this, [this](int index) { ChooseRecentFolder(index); });

    // A row of the dialog's grid keeps the room; the two controls are placed over it by hand,
    // lined up with the file-type row and the file list.
    row_ = new QWidget(this);
    // High enough for the lower edge of both controls: a label of 13 placed 3 down and a list of
    // 22 give 22 + 2 = 24.
    row_->setFixedHeight(std::max(label_->height() + DluToPxY(kRowLabel.y), combo_->height()) + 2);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(row_, grid->rowCount(), 0, 1, grid->columnCount());
    for (const char* name : {"fileTypeLabel", "fileTypeCombo", "listView", "treeView"}) {
        if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name)))
            w->installEventFilter(this);
    }
    row_->installEventFilter(this);
    // The row widget was created after the two controls and would otherwise lie above them.
    label_->raise();
    combo_->raise();
}

void RecentFolderFileDialog::ChooseRecentFolder(int index)
{
    if (index < 0 || index >= combo_->count())
        return;
    const QString folder = combo_->itemText(index);
    // A folder that no longer exists leaves the dialog where it is; the typed name is cleared in
    // both cases.
    if (QFileInfo(folder).isDir())
        setDirectory(folder);
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->clear();
}

void RecentFolderFileDialog::accept()
{
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (acceptMode() == QFileDialog::AcceptSave && edit != nullptr && !edit->text().isEmpty()) {
        const QString typed = edit->text();
        // A folder's name opens that folder, as before.
        if (!QFileInfo(QDir(directory()).absoluteFilePath(typed)).isDir()) {
            // Must happen before the base class accepts, so that its overwrite question is about
            // the completed name. Qt's default suffix alone would not do, as it is added only to
            // names that have no suffix: "a.b" would stay.
            const QString named = ToQt(NameWithTypeExtension(FromQt(typed), typeFilter_, defaultExtension_));
            if (named != typed)
                edit->setText(named);
        }
    }
    QFileDialog::accept();
}

bool RecentFolderFileDialog::eventFilter(QObject* watched, QEvent* e)
{
    // The label and the list are not watched themselves, so moving them in PlaceRow does not lead
    // back here. The event is passed on, not consumed.
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)
        PlaceRow();
    return QFileDialog::eventFilter(watched, e);
}

void RecentFolderFileDialog::PlaceRow()
{
    if (!row_ || !label_ || !combo_)
        return;
    const int top = row_->mapTo(this, QPoint(0, 0)).y();
    // Positions are mapped to the dialog because the neighbours may sit inside other widgets; the
    // template's position serves when the named widget is not found.
    auto leftOf = [this](const char* name, int fallback) {
        const QWidget* w = findChild<QWidget*>(QString::fromLatin1(name));
        return w ? w->mapTo(this, QPoint(0, 0)).x() : fallback;
    };
    const int labelLeft = leftOf("fileTypeLabel", DluToPxX(kRowLabel.x));
    const int comboLeft = leftOf("fileTypeCombo", DluToPxX(kRowCombo.x));
    label_->move(labelLeft, top + DluToPxY(kRowLabel.y));
    const QWidget* list = VisibleFileList(this);
    const int listRight = list ? list->mapTo(this, QPoint(list->width(), 0)).x() : width();
    // Ends 10 pixels short of the file list but is never narrower than 40: a right edge of 500 and
    // a left of 120 give 370, a right edge of 150 gives 40.
    combo_->setGeometry(comboLeft, top + DluToPxY(kRowCombo.y), std::max(40, listRight - 10 - comboLeft), combo_->height());
}

FileDialogAnswer RunFileDialog(const FileDialogRequest& request)
{
    // The dialog is a child of the owner and goes with it; the guarded pointer shows this after
    // the loop.
    QPointer<RecentFolderFileDialog> dialog = new RecentFolderFileDialog(request, request.owner);
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    RunModal(dialog, request.owner, loop);
    FileDialogAnswer answer;
    // Destroyed while it ran: the answer keeps its initial values and there is nothing left to
    // delete.
    if (!dialog)
        return answer;
    if (dialog->result() == QDialog::Accepted) {
        answer.result = IDOK;
        for (const QString& path : dialog->selectedFiles())
            answer.paths.push_back(FromQt(path));
    }
    const QStringList filters = dialog->nameFilters();
    const qsizetype index = filters.indexOf(dialog->selectedNameFilter());
    // Back to counting from 1, also after Cancel; a filter not found in the list gives the number
    // from the request.
    answer.filterIndex = index >= 0 ? static_cast<int>(index) + 1 : request.filterIndex;
    delete dialog.data();
    return answer;
}

}  // namespace ui
