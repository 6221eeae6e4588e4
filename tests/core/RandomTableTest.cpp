#include <gtest/gtest.h>

#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"

namespace {

class RandomTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRuntimeRandom();
        ResetRandomTable();
    }
};

TEST_F(RandomTableTest, DrawsTheGeneratorValuesInOrderAndWraps)
{
    EXPECT_EQ(RandomTableSize(), 0);
    EXPECT_EQ(DrawRandom(), 0.0f);
    RefillRandomTable(3);
    EXPECT_EQ(RandomTableSize(), 3);
    const float expected[] = {41, 18467, 6334, 41, 18467};
    for (float v : expected)
        EXPECT_EQ(DrawRandom(), v);
}

TEST_F(RandomTableTest, RefillKeepsTheReadPositionUnlessTheTableGrows)
{
    RefillRandomTable(3);  // 41 18467 6334
    DrawRandom();
    RefillRandomTable(2);  // big enough: the same table, next values 26500 19169 15724
    EXPECT_EQ(RandomTableSize(), 3);
    EXPECT_EQ(DrawRandom(), 19169.0f);
    RefillRandomTable(4);  // grows: read position back to 0; 11478 29358 26962 24464
    EXPECT_EQ(RandomTableSize(), 4);
    EXPECT_EQ(DrawRandom(), 11478.0f);
    SetRandomReadPosition(3);
    EXPECT_EQ(DrawRandom(), 24464.0f);
    EXPECT_EQ(DrawRandom(), 11478.0f);
}

}  // namespace
