// main() of the window tests on a desktop: a QApplication on the X server that run-on-desktop.sh
// started, and a window manager on it; without them the tests are skipped (exit code 77), saying
// why.
#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "tests/app/desktop/DesktopSupport.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::printf("skipped: no X server (run through run-on-desktop.sh)\n");
        return 77;
    }
    QApplication app(argc, argv);
    std::string why;
    if (!desktop::WaitForWindowManager(10000, why)) {
        std::printf("skipped: %s\n", why.c_str());
        return 77;
    }
    return RUN_ALL_TESTS();
}
