/*
 * Draws the start-up picture with the status text over it. SetStatus stores the shortened text and
 * forces a repaint, and OnPaint draws from the stored members. The window goes either with the
 * object or when the close timer fires.
 */
#include "app/SplashDlg.h"

#include <QPainter>

#include "app/AppIcons.h"
#include "platform/ui/UiText.h"

namespace {
const ui::DialogTemplate kSplashTemplate{CSplashDlg::kTemplateId, 340, 112, "", ui::kPopup | ui::kCentred, {}};
}

CSplashDlg::CSplashDlg(CWnd* parent) : CDialogWindow(kSplashTemplate, parent), picture_(SplashPicture()) {}

CSplashDlg::~CSplashDlg()
{
    // The timer may already have destroyed the window.
    if (IsCreated())
        DestroyWindow();
}

bool CSplashDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    font_ = font();
    return true;
}

void CSplashDlg::SetStatus(const std::string& text)
{
    // Characters, not bytes: the language texts are UTF-8.
    statusText = ui::FromQt(ui::ToQt(text).left(kMaxStatusChars));
    Invalidate();
    RepaintNow();
}

void CSplashDlg::StartCloseTimer() { SetTimer(kCloseTimer, 700); }

void CSplashDlg::OnTimer(int)
{
    // Stopping the timer first makes it fire once only.
    KillTimer(kCloseTimer);
    DestroyWindow();
}

void CSplashDlg::OnPaint(QPainter& dc)
{
    dc.drawImage(0, 0, picture_);
    if (statusText.empty())
        return;
    dc.setFont(font_);
    dc.setPen(Qt::black);
    const int halfWidth = width();
    // A box twice the window's width around kStatusX centres the text there, even though kStatusX
    // need not be the window's middle.
    dc.drawText(QRect(kStatusX - halfWidth, kStatusY, 2 * halfWidth, height()), Qt::AlignHCenter | Qt::AlignTop,
                ui::ToQt(statusText));
}
