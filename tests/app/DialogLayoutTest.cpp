// Every dialog template laid out offscreen in every shipped language: each static text, check
// box, push button and group title must fit its control with the font in use. The windows are
// listed in DialogLayoutRegistry.cpp.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <sstream>

#include "core/LanguageTexts.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModelessDlg.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/Wnd.h"
#include "tests/app/DialogLayoutRegistry.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

// The text as shown: mnemonic ampersands dropped.
QString Shown(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int TextWidth(const QWidget* w, const QString& text) { return QFontMetrics(w->font()).horizontalAdvance(Shown(text)); }

// Why the control's text does not fit, or empty when it does.
std::string Misfit(const QWidget* w)
{
    std::ostringstream why;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return {};
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                why << "needs " << needed << " px of height, has " << label->height();
        } else if (!ui::LabelTextFits(label)) {
            why << "needs " << TextWidth(label, label->text()) << " px, has " << label->contentsRect().width();
        }
    } else if (const auto* check = qobject_cast<const QCheckBox*>(w)) {
        if (!check->text().isEmpty() && check->sizeHint().width() > check->width())
            why << "needs " << check->sizeHint().width() << " px, has " << check->width();
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(w)) {
        if (!radio->text().isEmpty() && radio->sizeHint().width() > radio->width())
            why << "needs " << radio->sizeHint().width() << " px, has " << radio->width();
    } else if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        constexpr int kButtonPadding = 8;  // frame and a little air on both sides
        const int needed = TextWidth(button, button->text()) + kButtonPadding +
                           (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        if (!button->text().isEmpty() && needed > button->width())
            why << "needs " << needed << " px, has " << button->width();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        constexpr int kTitleInset = 16;  // the frame's corner before the title and after it
        const int needed = TextWidth(group, group->title()) + kTitleInset;
        if (!group->title().isEmpty() && needed > group->width())
            why << "needs " << needed << " px, has " << group->width();
    }
    return why.str();
}

std::string TextOf(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text().toStdString();
    if (const auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title().toStdString();
    return {};
}

bool SelectLanguage(const std::string& name)
{
    WriteProfileString("TestOptions", "Language", name);
    if (!EnumerateLanguages(SourceLanguageFolder().c_str()))
        return false;
    for (int i = 0; i < LanguageCount; ++i)
        if (name == LanguageNames[i])
            return LoadLanguage(i);
    return false;
}

class DialogLayoutTest : public MainWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DialogLayoutTest, EveryLabelFitsItsControl)
{
    ASSERT_TRUE(SelectLanguage(GetParam()));
    CWnd owner;
    owner.resize(300, 200);
    owner.show();
    for (const DialogEntry& entry : DialogRegistry()) {
        SCOPED_TRACE(entry.name);
        QPointer<CDialogWindow> window = entry.make(&owner);
        ASSERT_NE(window, nullptr);
        if (auto* main = dynamic_cast<TestMainWindow*>(window.data()))
            main->languageFolder = SourceLanguageFolder();
        ASSERT_TRUE(window->Create(nullptr));
        window->show();
        QCoreApplication::processEvents();
        for (const QWidget* control : window->findChildren<QWidget*>()) {
            if (ui::ControlId(control) == 0 || !control->isVisible())
                continue;
            const std::string why = Misfit(control);
            EXPECT_TRUE(why.empty()) << entry.name << " (" << GetParam() << "), control " << ui::ControlId(control)
                                     << " \"" << TextOf(control) << "\": " << why;
        }
        const bool deletesItself = dynamic_cast<CModelessDlg*>(window.data()) != nullptr;
        window->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (window && !deletesItself)
            delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogLayoutTest, ::testing::Values("English", "Russian"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
}  // namespace apptest
