#pragma once
// Graph windows and text need a widget application: the benchmarks of this program share one,
// made by whichever runs first, without a display.
#include <QApplication>
#include <cstdlib>

inline void EnsureWidgetApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "quon_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}
