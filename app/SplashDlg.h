#pragma once
// CSplashDlg: the borderless start-up picture with one status line, shown by the main window
// while it initialises. The owner creates it with new, creates its window, shows it, updates the
// status line step by step and deletes it at the end of the initialisation.
#include <QFont>
#include <QImage>
#include <string>

#include "platform/ui/DialogWindow.h"

class CSplashDlg : public CDialogWindow {
public:
    explicit CSplashDlg(CWnd* parent);
    ~CSplashDlg() override;

    static constexpr int kTemplateId = 134;
    static constexpr int kMaxStatusChars = 63;
    static constexpr int kCloseTimer = 1;
    // Reference point of the status line, client pixels: the text is centred on x and hangs
    // below y.
    static constexpr int kStatusX = 240, kStatusY = 165;

    // Takes the first kMaxStatusChars characters of text and repaints at once.
    void SetStatus(const std::string& text);
    // Destroys the window 700 ms from now, if it still exists then.
    void StartCloseTimer();

    std::string statusText;

protected:
    bool OnInitDialog() override;
    void OnPaint(QPainter& dc) override;
    void OnTimer(int id) override;

private:
    QFont font_;
    QImage picture_;
};
