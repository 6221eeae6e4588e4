#pragma once
// Caller-side records for the exports: curve sets and spectrum pairs that own their arrays.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testslib/Tests.h"

namespace testslib_test {

struct OwnedCurves {
    std::vector<float> frequencies;
    std::vector<float> left;
    std::vector<float> right;
    CurveSet set{};

    explicit OwnedCurves(int points, int selectedChannel = 0)
        : frequencies(static_cast<std::size_t>(points)), left(static_cast<std::size_t>(points)),
          right(static_cast<std::size_t>(points))
    {
        set = {frequencies.data(), left.data(), right.data(), points, 0.0f,
               selectedChannel != 0 ? right.data() : left.data(), selectedChannel};
    }
    OwnedCurves(const OwnedCurves&) = delete;
    OwnedCurves& operator=(const OwnedCurves&) = delete;
};

struct OwnedSpectra {
    std::vector<float> left;
    std::vector<float> right;
    SpectrumPair pair{};

    explicit OwnedSpectra(int displaySize)
        : left(static_cast<std::size_t>(displaySize / 2 + 1)),
          right(static_cast<std::size_t>(displaySize / 2 + 1))
    {
        pair = {left.data(), right.data()};
    }
    OwnedSpectra(const OwnedSpectra&) = delete;
    OwnedSpectra& operator=(const OwnedSpectra&) = delete;
};

// Names the cases of a parameter table by their `name` field.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const
    {
        return param.param.name;
    }
};

// Prints a case of a parameter table by its `name` field instead of its bytes. Test files
// bring it into their own namespace (using testslib_test::PrintTo) for argument lookup.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

}  // namespace testslib_test
