#pragma once
// The child window that shows a CSpectrumPlot: forwards size, mouse and paint events to it and
// sends the plot's messages to the window that holds it.
#include <QRegion>

#include "platform/ui/Wnd.h"
#include "results/SpectrumPlot.h"

class SpectrumPlotView : public CWnd, public SpectrumPlotHost {
public:
    // plot and messageTarget outlive the view; the view is a child of messageTarget.
    SpectrumPlotView(CSpectrumPlot& plot, CWnd* messageTarget);
    ~SpectrumPlotView() override;

    // SpectrumPlotHost
    void InvalidateRect(const gdi::Rect* r, bool erase) override;
    void UpdateWindow() override;
    void SendToParent(unsigned message, const CursorInfo* info) override;
    void SetCapture(bool captured) override;
    CWnd* Window() override { return this; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void OnSize(int cx, int cy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    CSpectrumPlot& plot_;
    CWnd* messageTarget_;
    QRegion pending_;  // invalidated and not yet painted
};
