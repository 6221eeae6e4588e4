/*
 * Exercises window creation through a replaceable factory: with none installed the result is null,
 * and an installed one gets the caller's parent until it is reset.
 */
#include "engine/views/GraphWindow.h"

#include <gtest/gtest.h>

namespace {

class GraphWindowFactoryTest : public ::testing::Test {
protected:
    // The factory outlives a single test, so it is cleared on both sides.
    void SetUp() override { ResetGraphWindowFactory(); }
    void TearDown() override { ResetGraphWindowFactory(); }
};

TEST_F(GraphWindowFactoryTest, NoFactoryGivesNoWindow)
{
    EXPECT_EQ(CreateGraphWindow(nullptr), nullptr);
}

TEST_F(GraphWindowFactoryTest, InstalledFactoryReceivesTheParentAndResetRemovesIt)
{
    CWnd* seenParent = nullptr;
    int calls = 0;
    // The address is only compared, so no real window is needed.
    auto* parent = reinterpret_cast<CWnd*>(0x1000);
    SetGraphWindowFactory([&](CWnd* p) -> GraphWindow* {
        seenParent = p;
        ++calls;
        return nullptr;
    });
    EXPECT_EQ(CreateGraphWindow(parent), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenParent, parent);

    ResetGraphWindowFactory();
    CreateGraphWindow(parent);
    EXPECT_EQ(calls, 1);
}

}  // namespace
