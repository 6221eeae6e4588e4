/*
 * Checks how CTransform drives a progress window, and that the main window comes from an installed
 * provider. Begin obtains its window from a global factory, which the fixture points at a fake
 * that writes each call as a line of text into the fixture's log. The tests compare that log with
 * the expected lines, so the order of calls counts as well as their arguments. Factory and
 * provider are global and are cleared after each test.
 */
#include "core/MainWindow.h"
#include "core/Transform.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Records what the controller asks of its window.
class FakeProgressWindow : public ProgressWindow {
public:
    FakeProgressWindow(std::vector<std::string>& log, CWnd* owner) : log_(log) { log_.push_back("open " + Name(owner)); }
    ~FakeProgressWindow() override { log_.push_back("close"); }
    void SetText(const char* text) override { log_.push_back(std::string("text ") + text); }
    void SetPos(int percent) override { log_.push_back("pos " + std::to_string(percent)); }
    void AnimateTo(int target, float seconds) override
    {
        // The time is logged in whole milliseconds, cut off by the cast, so the text holds no
        // float digits: 2.5 s becomes 2500.
        log_.push_back("animate " + std::to_string(target) + " " + std::to_string(static_cast<int>(seconds * 1000)));
    }
    void StopAnimation() override { log_.push_back("stop"); }
    void EnableDialog(bool enable) override { log_.push_back(enable ? "enable" : "disable"); }
    void MoveUp(int pixels) override { log_.push_back("up " + std::to_string(pixels)); }
    static std::string Name(CWnd* w) { return w == Owner() ? "owner" : "other"; }
    // A made-up address that serves only as an identity to compare; it must not be dereferenced.
    static CWnd* Owner() { return reinterpret_cast<CWnd*>(0x1000); }

private:
    // Refers to the fixture's log, so the "close" line survives the window that writes it.
    std::vector<std::string>& log_;
};

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgressWindowFactory([this](CWnd* owner) { return std::make_unique<FakeProgressWindow>(log, owner); });
    }
    void TearDown() override
    {
        // The factory's lambda holds a pointer to this fixture, which is destroyed after the test,
        // so it must not stay installed.
        SetProgressWindowFactory(nullptr);
        SetMainWindowProvider(nullptr);
    }
    std::vector<std::string> log;
};

TEST_F(TransformTest, ForwardsEveryCallToTheOpenWindow)
{
    {
        CTransform progress;
        EXPECT_FALSE(progress.IsOpen());
        progress.Begin(FakeProgressWindow::Owner());
        EXPECT_TRUE(progress.IsOpen());
        progress.SetText("Generating");
        progress.SetPercent(5);
        progress.AnimateTo(85, 2.5f);
        progress.StopAnimation();
        progress.EnableDialog(true);
        progress.MoveUp(40);
        progress.End();
        EXPECT_FALSE(progress.IsOpen());
        // After End the call has no window to reach and adds no line to the log.
        progress.SetPercent(6);
    }
    const std::vector<std::string> expected{"open owner", "text Generating", "pos 5",   "animate 85 2500",
                                            "stop",       "enable",          "up 40",   "close"};
    EXPECT_EQ(log, expected);
}

// The factory is installed here, so the empty log shows that the null parent alone keeps a window
// from opening.
TEST_F(TransformTest, NullParentLeavesTheControllerSilent)
{
    CTransform progress;
    progress.Begin(nullptr);
    progress.SetText("x");
    progress.SetPercent(50);
    progress.AnimateTo(85, 1.0f);
    progress.EnableDialog(true);
    progress.End();
    EXPECT_TRUE(log.empty());
}

// The old window closes before the next one opens, and a null parent closes without opening. The
// fourth Begin opens the last window, whose "close" comes from the destructor at the end of the
// inner scope, before the log is compared.
TEST_F(TransformTest, BeginReplacesAnOpenWindowAndTheDestructorClosesIt)
{
    {
        CTransform progress;
        progress.Begin(FakeProgressWindow::Owner());
        progress.Begin(reinterpret_cast<CWnd*>(0x2000));
        progress.Begin(nullptr);
        progress.Begin(FakeProgressWindow::Owner());
    }
    const std::vector<std::string> expected{"open owner", "close", "open other", "close", "open owner", "close"};
    EXPECT_EQ(log, expected);
}

TEST_F(TransformTest, WithoutFactoryThereIsNoWindow)
{
    SetProgressWindowFactory(nullptr);
    CTransform progress;
    progress.Begin(FakeProgressWindow::Owner());
    EXPECT_FALSE(progress.IsOpen());
    progress.SetPercent(3);
    EXPECT_TRUE(log.empty());
}

TEST_F(TransformTest, MainWindowComesFromTheInstalledProvider)
{
    // Holds only while no provider is installed, which is why TearDown clears it.
    EXPECT_EQ(GetMainWindow(), nullptr);
    SetMainWindowProvider([] { return FakeProgressWindow::Owner(); });
    EXPECT_EQ(GetMainWindow(), FakeProgressWindow::Owner());
}

}  // namespace
