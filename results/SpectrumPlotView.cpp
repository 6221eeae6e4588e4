/*
 * Joins a Qt widget to a CSpectrumPlot in both directions. Size, left-button and move events go to
 * the plot, which paints into a memory device context that paintEvent copies to the screen. The
 * plot calls back through SpectrumPlotHost, from SetHost in the constructor until the destructor
 * withdraws it. Invalidated areas gather in pending_, and paintEvent takes out what it is about to
 * draw.
 */
#include "results/SpectrumPlotView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/gdi/MemoryDcImpl.h"

SpectrumPlotView::SpectrumPlotView(CSpectrumPlot& plot, CWnd* messageTarget)
    : CWnd(messageTarget), plot_(plot), messageTarget_(messageTarget)
{
    // The plot paints every pixel it is asked for: no background erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without this Qt reports moves only while a button is held.
    setMouseTracking(true);
    plot_.SetHost(this);
}

SpectrumPlotView::~SpectrumPlotView()
{
    plot_.SetHost(nullptr);
}

void SpectrumPlotView::InvalidateRect(const gdi::Rect* r, bool /*erase*/)
{
    const QRect area = r ? QRect(r->left, r->top, r->Width(), r->Height()) : rect();
    pending_ += area;
    update(area);
}

void SpectrumPlotView::UpdateWindow()
{
    // Paints the gathered area at once instead of waiting for the event loop. A hidden view only
    // forgets the area.
    if (!pending_.isEmpty() && isVisible())
        repaint(pending_);
    pending_ = QRegion();
}

void SpectrumPlotView::SendToParent(unsigned message, const CursorInfo* info)
{
    if (messageTarget_)
        messageTarget_->SendMessage(message, reinterpret_cast<ui::WParam>(info), 0);
}

void SpectrumPlotView::SetCapture(bool /*captured*/)
{
    // The toolkit keeps the mouse with the widget that took the button press.
}

void SpectrumPlotView::paintEvent(QPaintEvent* e)
{
    pending_ -= e->region();
    const QRect u = e->region().boundingRect();
    // Right and bottom are exclusive here, whereas QRect::right() is left + width - 1.
    const gdi::Rect update{u.left(), u.top(), u.left() + u.width(), u.top() + u.height()};
    gdi::Rect copy;
    const auto dc = plot_.OnPaint(update, 32, &copy);
    if (!dc->ok())
        return;
    QPainter painter(this);
    const QRect target(copy.left, copy.top, copy.Width(), copy.Height());
    painter.drawImage(target.topLeft(), gdi::ImageOf(*dc), target);
}

void SpectrumPlotView::OnSize(int cx, int cy)
{
    plot_.OnSize(cx, cy);
}

void SpectrumPlotView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        plot_.OnLButtonDown(e->position().toPoint().x(), e->position().toPoint().y());
    CWnd::mousePressEvent(e);
}

void SpectrumPlotView::mouseMoveEvent(QMouseEvent* e)
{
    plot_.OnMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
    CWnd::mouseMoveEvent(e);
}

void SpectrumPlotView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        plot_.OnLButtonUp(e->position().toPoint().x(), e->position().toPoint().y());
    CWnd::mouseReleaseEvent(e);
}
