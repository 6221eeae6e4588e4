// The limits of the exports: rates, tone frequencies, levels and recordings that no figure can
// come from are refused (nothing written), and every rate the library takes gives finite results.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "tests/testslib/ExportSupport.h"
#include "testslib/Tests.h"

namespace testslib_test {
namespace {

using testslib_test::PrintTo;

constexpr float kSentinel = 777.0f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kCount = 300000;

struct Channels {
    std::vector<float> left = std::vector<float>(kCount, kSentinel);
    std::vector<float> right = std::vector<float>(kCount, kSentinel);

    bool Untouched() const
    {
        const auto sentinel = [](float x) { return x == kSentinel; };
        return std::all_of(left.begin(), left.end(), sentinel) &&
               std::all_of(right.begin(), right.end(), sentinel);
    }
    bool AllFinite() const
    {
        const auto finite = [](float x) { return std::isfinite(x); };
        return std::all_of(left.begin(), left.end(), finite) &&
               std::all_of(right.begin(), right.end(), finite);
    }
};

struct GeneratorCase {
    std::string name;
    std::function<void(Channels&)> call;
};

class RefusedGenerators : public ::testing::TestWithParam<GeneratorCase> {};

// Each of these once wrote NaN or infinite samples (or, at tiny rates, nothing sound at all).
INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedGenerators,
    ::testing::Values(
        GeneratorCase{"SweptImdAt2000Hz",  // its sweep would end at 0 Hz
                      [](Channels& c) {
                          ImdSweptGenerateOutput(c.left.data(), c.right.data(), kCount, 2000.0f,
                                                 0, -3.0f);
                      }},
        GeneratorCase{"SweptImdBelowTheLowestRate",
                      [](Channels& c) {
                          ImdSweptGenerateOutput(c.left.data(), c.right.data(), kCount, 7999.0f,
                                                 0, -3.0f);
                      }},
        GeneratorCase{"SweptImdWithNanLevel",
                      [](Channels& c) {
                          ImdSweptGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f,
                                                 0, NAN);
                      }},
        GeneratorCase{"SweptSineAtATinyRate",
                      [](Channels& c) {
                          FRSGenerateOutput(c.left.data(), c.right.data(), kCount, 1e-4f, 0);
                      }},
        GeneratorCase{"FrequencyResponseAboveTheHighestRate",
                      [](Channels& c) {
                          FRGenerateOutput(c.left.data(), c.right.data(), kCount, 768001.0f, 0, 0);
                      }},
        GeneratorCase{"ThdWithNanFrequency",
                      [](Channels& c) {
                          THDGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                            NAN, 3.0f);
                      }},
        GeneratorCase{"ThdAtHalfTheRate",
                      [](Channels& c) {
                          THDGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                            24000.0f, 3.0f);
                      }},
        GeneratorCase{"ThdWithInfiniteLevel",
                      [](Channels& c) {
                          THDGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                            1000.0f, -kInf);
                      }},
        GeneratorCase{"ThdWithLevelBeyond400Db",
                      [](Channels& c) {
                          THDGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                            1000.0f, -800.0f);
                      }},
        GeneratorCase{"ImdWithNanTone",
                      [](Channels& c) {
                          IMDGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                            NAN, 7000.0f, 5.0f, 17.0f);
                      }},
        GeneratorCase{"ImdWithTonesReversed",
                      [](Channels& c) {
                          IMDGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                            7000.0f, 60.0f, 5.0f, 17.0f);
                      }},
        GeneratorCase{"ImdWithInfiniteLevel",
                      [](Channels& c) {
                          IMDGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                            60.0f, 7000.0f, 5.0f, kInf);
                      }},
        GeneratorCase{"ThdAcWithNanLevel",  // once also wrote into its silent right channel
                      [](Channels& c) {
                          ThdAcGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                              100.0f, 10000.0f, 2, NAN);
                      }},
        GeneratorCase{"ThdAcWithInfiniteTop",
                      [](Channels& c) {
                          ThdAcGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                              100.0f, kInf, 2, -30.0f);
                      }},
        GeneratorCase{"ThdAcAboveHalfTheRate",
                      [](Channels& c) {
                          ThdAcGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                              100.0f, 30000.0f, 2, -30.0f);
                      }},
        GeneratorCase{"ThdAcDescending",
                      [](Channels& c) {
                          ThdAcGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0,
                                              10000.0f, 100.0f, 2, -30.0f);
                      }}),
    CaseName());

TEST_P(RefusedGenerators, WriteNothing)
{
    Channels c;
    GetParam().call(c);
    EXPECT_TRUE(c.Untouched());
}

TEST(RefusedGenerators, PlansThatCannotBePlayedHaveNoLength)
{
    EXPECT_EQ(ThdAcTellSize(0, 100.0f, 10000.0f, 2, NAN), 0);
    EXPECT_EQ(ThdAcTellSize(0, 100.0f, 10000.0f, 2, -kInf), 0);
    EXPECT_EQ(ThdAcTellSize(0, 10000.0f, 100.0f, 2, -30.0f), 0);
    EXPECT_EQ(ThdAcTellSize(0, 100.0f, 10000.0f, 2, -30.0f), 102400);
}

// Every rate the library takes, its lowest and highest included, gives finite samples.
TEST(RateLimits, GeneratorsWriteFiniteSamplesAtTheLowestAndHighestRates)
{
    for (const float rate : {8000.0f, 768000.0f}) {
        SCOPED_TRACE(rate);
        Channels c;
        ImdSweptGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0, -3.0f);
        EXPECT_TRUE(c.AllFinite());
        FRSGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0);
        EXPECT_TRUE(c.AllFinite());
        IMDGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0, 60.0f, 3000.0f, 5.0f,
                          17.0f);
        EXPECT_TRUE(c.AllFinite());
    }
}

// The swept-sine analysis once read about 8 GB below its spectrum at rates of 0.003 Hz and
// less; at the lowest and highest rates it takes it gives finite curves.
TEST(RateLimits, SweptSineAnalysisRefusesTinyRatesAndIsFiniteAcrossItsRange)
{
    OwnedCurves curves(600);
    std::vector<double> complexWork(32768);
    std::vector<float> spectrum(8193);
    const auto analyse = [&](Channels& c, float rate) {
        FrResult r{kSentinel, kSentinel, kSentinel, kSentinel, &curves.set};
        FRSAnalyzeInput(c.left.data(), c.right.data(), 100000, rate, 0, &r, complexWork.data(),
                        spectrum.data(), 0, 0, 0);
        return r;
    };
    Channels c;
    FRSGenerateOutput(c.left.data(), c.right.data(), 100000, 48000.0f, 0);
    for (const float rate : {1e-4f, 0.003f, 7999.0f, 768001.0f, kInf}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(analyse(c, rate).smallest20k, kSentinel);
    }
    for (const float rate : {8000.0f, 768000.0f}) {
        SCOPED_TRACE(rate);
        FRSGenerateOutput(c.left.data(), c.right.data(), 100000, rate, 0);
        const FrResult r = analyse(c, rate);
        EXPECT_TRUE(std::isfinite(r.smallest20k) && std::isfinite(r.largest20k));
        EXPECT_TRUE(std::all_of(curves.left.begin(), curves.left.end(),
                                [](float x) { return std::isfinite(x); }));
    }
}

// One analysis of a generated signal at 48 kHz, with the first float of its result record
// (every record here starts with a figure) as what a refused call leaves at the sentinel.
struct AnalysisCase {
    std::string name;
    std::function<void(Channels&)> generate;
    std::function<float(Channels&)> analyse;  // the record's first figure
};

float FirstFigure(const void* record)
{
    return *static_cast<const float*>(record);
}

std::vector<AnalysisCase> AnalysisCases()
{
    static OwnedSpectra spectra(16384);
    static OwnedCurves multitone(136);
    static OwnedCurves swept(600);
    static OwnedCurves tones(2);
    static std::vector<float> work(32769);
    static std::vector<double> complexWork(32768);
    static std::vector<float> spectrum(8193);
    constexpr float rate = 48000.0f;
    return {
        {"Noise", [](Channels& c) { NsGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0); },
         [](Channels& c) {
             NoiseResult r{kSentinel, kSentinel, kSentinel, kSentinel, kSentinel,
                           kSentinel, kSentinel, kSentinel, &spectra.pair};
             NsAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r, 16384, 0);
             return FirstFigure(&r);
         }},
        {"DynamicRange",
         [](Channels& c) { DRGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0); },
         [](Channels& c) {
             DrResult r{kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel,
                        &spectra.pair};
             DRAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r, 16384, 0);
             return FirstFigure(&r);
         }},
        {"Thd",
         [](Channels& c) {
             THDGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0, 1000.0f, 3.0f);
         },
         [](Channels& c) {
             ThdResult r{kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, {},
                         &spectra.pair};
             THDAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r, 1000.0f, 0,
                             16384, 0);
             return FirstFigure(&r);
         }},
        {"Imd",
         [](Channels& c) {
             IMDGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0, 60.0f, 7000.0f,
                               5.0f, 17.0f);
         },
         [](Channels& c) {
             ImdResult r{kSentinel, kSentinel, kSentinel, kSentinel, &spectra.pair};
             IMDAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r, 60.0f, 7000.0f,
                             0, 0, 16384, 0);
             return FirstFigure(&r);
         }},
        {"FrequencyResponse",
         [](Channels& c) { FRGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0, 0); },
         [](Channels& c) {
             FrResult r{kSentinel, kSentinel, kSentinel, kSentinel, &multitone.set};
             FRAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r, 65536);
             return FirstFigure(&r);
         }},
        {"Crosstalk",
         [](Channels& c) { CTGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0); },
         [](Channels& c) {
             CtResult r{kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel,
                        &multitone.set};
             CTAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r, 0, work.data());
             return FirstFigure(&r);
         }},
        {"SweptSine",
         [](Channels& c) { FRSGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0); },
         [](Channels& c) {
             FrResult r{kSentinel, kSentinel, kSentinel, kSentinel, &swept.set};
             FRSAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r,
                             complexWork.data(), spectrum.data(), 0, 0, 0);
             return FirstFigure(&r);
         }},
        {"SweptImd",
         [](Channels& c) {
             ImdSweptGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0, -3.0f);
         },
         [](Channels& c) {
             ImdSweptResult r{kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel,
                              &swept.set};
             ImdSweptAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r, 0);
             return FirstFigure(&r);
         }},
        {"ThdAtASetOfTones",
         [](Channels& c) {
             ThdAcGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0, 1000.0f, 2000.0f,
                                 2, -30.0f);
         },
         [](Channels& c) {
             ThdAcResult r{{}, &tones.set};
             tones.frequencies[0] = kSentinel;
             ThdAcAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r, -15.0f, -6.0f,
                               0, 1);
             return tones.frequencies[0];
         }},
    };
}

bool SameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](float x, float y) {
        return x == y || (std::isnan(x) && std::isnan(y));
    });
}

struct PoisonCase {
    std::string name;
    float value;
};

class RecordingsOfNonNumbers
    : public ::testing::TestWithParam<std::tuple<AnalysisCase, PoisonCase>> {};

INSTANTIATE_TEST_SUITE_P(
    Limits, RecordingsOfNonNumbers,
    ::testing::Combine(::testing::ValuesIn(AnalysisCases()),
                       ::testing::Values(PoisonCase{"Nan", NAN}, PoisonCase{"Infinite", kInf},
                                         PoisonCase{"MinusInfinite", -kInf})),
    [](const auto& param) {
        return std::get<0>(param.param).name + std::get<1>(param.param).name;
    });

// A recording with one sample that is not a number gives no figure (it once read as perfect
// silence: noise -400 dB, dynamic range 400 dB) and is left as it was.
TEST_P(RecordingsOfNonNumbers, GiveNoFigureAndAreLeftAsTheyWere)
{
    const auto& [analysis, poison] = GetParam();
    Channels c;
    analysis.generate(c);
    ASSERT_NE(analysis.analyse(c), kSentinel) << "the clean recording is analysed";
    analysis.generate(c);
    c.left[5000] = poison.value;
    const std::vector<float> before = c.left;
    EXPECT_EQ(analysis.analyse(c), kSentinel);
    EXPECT_TRUE(SameSamples(before, c.left));
}

TEST(RefusedAnalyses, ImpulseResponseOfANonNumberLeavesTheRecordingAsItWas)
{
    Channels c;
    std::vector<float> workspace(262143);
    MLSGenerateOutput(c.left.data(), c.right.data(), kCount);
    c.left[100000] = NAN;
    const std::vector<float> before = c.left;
    MLSAnalyzeInput(c.left.data(), workspace.data(), kCount);
    EXPECT_TRUE(SameSamples(before, c.left));
    c.left[100000] = 0.3f;
    MLSAnalyzeInput(c.left.data(), workspace.data(), kCount);
    EXPECT_EQ(c.left[2000], 0.0f) << "a clean period is analysed";
}

TEST(RefusedAnalyses, ImdWithItsTonesReversedGivesNoFigure)
{
    Channels c;
    IMDGenerateOutput(c.left.data(), c.right.data(), kCount, 48000.0f, 0, 60.0f, 7000.0f, 5.0f,
                      17.0f);
    OwnedSpectra spectra(16384);
    ImdResult r{kSentinel, kSentinel, kSentinel, kSentinel, &spectra.pair};
    IMDAnalyzeInput(c.left.data(), c.right.data(), kCount, 48000.0f, 0, &r, 7000.0f, 60.0f, 0, 0,
                    16384, 0);
    EXPECT_EQ(r.imdNoiseLeft, kSentinel) << "once 100 % on a clean signal";
    IMDAnalyzeInput(c.left.data(), c.right.data(), kCount, 48000.0f, 0, &r, 60.0f, 7000.0f, 0, 0,
                    16384, 0);
    EXPECT_LT(r.imdNoiseLeft, 0.01f);
}

}  // namespace
}  // namespace testslib_test
