#pragma once
// Shared pieces of the UI layer's tests.
#include "platform/ui/UiState.h"
#include "platform/ui/Wnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace uitest {

// Deletes the objects whose deleteLater is pending.
inline void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Every test starts and ends with the layer in its start state.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override { ui::ResetUiState(); }
    void TearDown() override
    {
        ui::ResetUiState();
        FlushDeletes();
    }
};

// A plain top-level window that counts the messages it receives.
class MessageCounter : public CWnd {
public:
    explicit MessageCounter(unsigned message)
    {
        OnMessage(message, [this](ui::WParam w, ui::LParam l) {
            ++count;
            lastWParam = w;
            lastLParam = l;
            return ui::LResult{0};
        });
        resize(400, 300);
    }
    int count = 0;
    ui::WParam lastWParam = 99;
    ui::LParam lastLParam = 99;
};

// Runs f as soon as the next (modal) event loop turns.
inline void WhenLoopRuns(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) : target_(w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == target_ && e->type() == QEvent::Paint)
            ++count;
        return false;
    }

private:
    QWidget* target_;
};

}  // namespace uitest
