// Cutting analysis blocks out of a channel: the part outside the channel reads silence.
#include <gtest/gtest.h>

#include <vector>

#include "engine/measurements/ChannelBlock.h"

namespace {

TEST(ChannelBlock, ReadsSilenceOutsideTheChannel)
{
    const std::vector<float> channel = {1, 2, 3, 4, 5};
    const struct {
        int start;
        int n;
        std::vector<float> block;
    } cases[] = {
        {0, 5, {1, 2, 3, 4, 5}},   {1, 3, {2, 3, 4}},         {3, 4, {4, 5, 0, 0}},
        {-2, 4, {0, 0, 1, 2}},     {-3, 9, {0, 0, 0, 1, 2, 3, 4, 5, 0}},
        {5, 2, {0, 0}},            {-4, 2, {0, 0}},           {2, 0, {}},
        {2147483000, 3, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Sentinels after the block stay untouched.
        std::vector<float> out(c.block.size() + 2, -7.0f);
        CopyChannelBlock(channel.data(), 5, c.start, out.data(), c.n);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + c.n), c.block) << c.start << " " << c.n;
        EXPECT_EQ(out[c.block.size()], -7.0f);
        EXPECT_EQ(out[c.block.size() + 1], -7.0f);
    }
}

}  // namespace
