#include <gtest/gtest.h>

#include <vector>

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

TEST_F(RandomTableTest, DrawsInRunsAreTheSingleDrawsAcrossTheWrap)
{
    // Two tables filled alike: one read a value at a time, the other in runs of several sizes
    // that cross the end of the table; values and read positions must agree throughout.
    constexpr int kSize = 1000;
    RefillRandomTable(kSize);
    std::vector<float> single(5 * kSize);
    SetRandomReadPosition(7);
    for (float& v : single)
        v = DrawRandom();
    ResetRuntimeRandom();
    ResetRandomTable();
    RefillRandomTable(kSize);
    SetRandomReadPosition(7);
    std::vector<float> runs(single.size());
    std::size_t done = 0;
    for (const int run : {0, 1, 993, 2, 1500, 999, 1000, 505}) {
        DrawRandoms(runs.data() + done, run);
        done += static_cast<std::size_t>(run);
    }
    ASSERT_EQ(done, runs.size());
    EXPECT_EQ(runs, single);
    EXPECT_EQ(DrawRandom(), single[0]);  // 5000 draws from 7 leave the position at 7 again
}

TEST_F(RandomTableTest, DrawsWithoutATableAreZero)
{
    float out[3] = {1.0f, 1.0f, 1.0f};
    DrawRandoms(out, 3);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(RandomTableTest, FillGivesTheGeneratorsValuesAndLeavesItsState)
{
    std::vector<float> filled(70000);
    RuntimeSrand(12345);
    RuntimeRandFill(filled.data(), 69999);
    const int after = RuntimeRand();
    RuntimeSrand(12345);
    for (int i = 0; i < 69999; ++i)
        ASSERT_EQ(filled[static_cast<std::size_t>(i)], static_cast<float>(RuntimeRand())) << i;
    EXPECT_EQ(RuntimeRand(), after);
    EXPECT_EQ(filled[69999], 0.0f);
    // Short fills, below and around the generator's run of eight values at a time.
    for (int n = 0; n <= 20; ++n) {
        RuntimeSrand(777u + static_cast<unsigned>(n));
        std::vector<float> some(static_cast<std::size_t>(n));
        RuntimeRandFill(some.data(), n);
        const int next = RuntimeRand();
        RuntimeSrand(777u + static_cast<unsigned>(n));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(some[static_cast<std::size_t>(i)], static_cast<float>(RuntimeRand())) << n << " " << i;
        EXPECT_EQ(RuntimeRand(), next) << n;
    }
}

}  // namespace
