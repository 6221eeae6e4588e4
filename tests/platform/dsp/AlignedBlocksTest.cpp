#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/dsp/Aligned.h"

namespace {

class AlignedBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { ReleaseKeptBlocks(); }
    void TearDown() override { ReleaseKeptBlocks(); }
};

constexpr std::size_t kMiB = std::size_t{1} << 20;

}  // namespace

TEST_F(AlignedBlocksTest, LargeBlocksAreReusedForRequestsTheyFit)
{
    float* first = AlignedAlloc<float>(3 * kMiB);  // 12 MiB
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5A, 3 * kMiB * sizeof(float));
    AlignedFree(first);
    // A request of at least half the block's size gets it back, aligned and writable.
    float* again = AlignedAlloc<float>(2 * kMiB);
    EXPECT_EQ(again, first);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again) % kDspAlignment, 0u);
    std::memset(again, 0, 2 * kMiB * sizeof(float));
    AlignedFree(again);
    // A request of less than half the block's size, or larger than it, gets another block.
    float* small = AlignedAlloc<float>(kMiB / 2);
    EXPECT_NE(small, first);
    float* large = AlignedAlloc<float>(4 * kMiB);
    EXPECT_NE(large, first);
    AlignedFree(small);
    AlignedFree(large);
}

TEST_F(AlignedBlocksTest, SmallBlocksAndReleasedBlocksGoBackToTheSystem)
{
    // Many large blocks in turn: the store stays bounded and each allocation succeeds.
    for (int round = 0; round < 40; ++round) {
        double* blocks[20];
        for (int i = 0; i < 20; ++i) {
            blocks[i] = AlignedAlloc<double>(kMiB / 4 * static_cast<std::size_t>(1 + (i + round) % 7));
            ASSERT_NE(blocks[i], nullptr);
            blocks[i][0] = i;
        }
        for (double* b : blocks)
            AlignedFree(b);
    }
    ReleaseKeptBlocks();
    float* p = AlignedAlloc<float>(16);
    ASSERT_NE(p, nullptr);
    AlignedFree(p);
    AlignedFree(nullptr);
}

TEST_F(AlignedBlocksTest, BlocksOfFourMebibytesAndMoreStartOnAHugePageBoundary)
{
    // Sizes around the limit and odd sizes above it: every large block starts on a 2 MiB
    // boundary, every byte asked for is writable, and a smaller block keeps the usual alignment.
    constexpr std::size_t kHugePage = 2 * kMiB;
    for (std::size_t bytes : {4 * kMiB - 64, 4 * kMiB, 4 * kMiB + 8, 9 * kMiB + 24, 33 * kMiB}) {
        ReleaseKeptBlocks();  // a fresh block, not one kept from the round before
        auto* p = static_cast<unsigned char*>(AlignedAllocBytes(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
        EXPECT_EQ(address % (bytes >= 4 * kMiB ? kHugePage : kDspAlignment), 0u) << bytes;
        std::memset(p, 0xA5, bytes);
        EXPECT_EQ(p[bytes - 1], 0xA5);
        AlignedFree(p);
    }
}
