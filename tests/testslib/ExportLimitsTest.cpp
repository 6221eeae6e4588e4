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
        // Tones the rate cannot carry, or its read-outs beyond what the rate measures:
        GeneratorCase{"SweptSineAt32000Hz",  // its sweep to 22000 Hz would alias
                      [](Channels& c) {
                          FRSGenerateOutput(c.left.data(), c.right.data(), kCount, 32000.0f, 0);
                      }},
        GeneratorCase{"CrosstalkAt16000Hz",  // no tone near its 10000 Hz read-out
                      [](Channels& c) {
                          CTGenerateOutput(c.left.data(), c.right.data(), kCount, 16000.0f, 0);
                      }},
        GeneratorCase{"FixedFrequenciesAt8000Hz",  // tones up to 20 kHz
                      [](Channels& c) {
                          FRGenerateOutput(c.left.data(), c.right.data(), kCount, 8000.0f, 0, 1);
                      }},
        GeneratorCase{"FixedFrequenciesAt705600Hz",  // its top tone at -193 dB
                      [](Channels& c) {
                          FRGenerateOutput(c.left.data(), c.right.data(), kCount, 705600.0f, 0,
                                           1);
                      }},
        GeneratorCase{"SweptImdAt8000Hz",  // no read-out at 5, 10 or 15 kHz
                      [](Channels& c) {
                          ImdSweptGenerateOutput(c.left.data(), c.right.data(), kCount, 8000.0f,
                                                 0, -3.0f);
                      }},
        // 100 Hz lies 2.1 bins above 0 Hz in its block of 4096 points, 8.5 in one of 4
        // times that: its main lobe reaches into the distortion band.
        GeneratorCase{"ThdAcFrom100HzAt192000Hz",
                      [](Channels& c) {
                          ThdAcGenerateOutput(c.left.data(), c.right.data(), kCount, 192000.0f,
                                              0, 100.0f, 1000.0f, 2, -30.0f);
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

// Every rate a generator takes, its lowest and highest included, gives finite samples.
TEST(RateLimits, GeneratorsWriteFiniteSamplesAtTheirLowestAndHighestRates)
{
    struct Case {
        const char* name;
        float lowest;
        float highest;
        std::function<void(Channels&, float)> generate;
    };
    const Case cases[] = {
        // The lowest rate whose sweep reaches past the 15000 Hz read-out.
        {"SweptImd", 33200.0f, 768000.0f,
         [](Channels& c, float rate) {
             ImdSweptGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0, -3.0f);
         }},
        {"SweptSine", 44100.0f, 768000.0f,
         [](Channels& c, float rate) {
             FRSGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0);
         }},
        {"Imd", 8000.0f, 768000.0f,
         [](Channels& c, float rate) {
             IMDGenerateOutput(c.left.data(), c.right.data(), kCount, rate, 0, 60.0f, 3000.0f,
                               5.0f, 17.0f);
         }},
    };
    for (const Case& test : cases) {
        for (const float rate : {test.lowest, test.highest}) {
            SCOPED_TRACE(std::string(test.name) + " " + std::to_string(rate));
            Channels c;
            test.generate(c, rate);
            EXPECT_FALSE(c.Untouched());
            EXPECT_TRUE(c.AllFinite());
        }
    }
}

// The swept-sine analysis once read about 8 GB below its spectrum at rates of 0.003 Hz and
// less; it takes the rates above twice its 22000 Hz top (below, its sweep aliases) and sweeps
// of at least 12 of its largest blocks, and gives finite curves there.
TEST(RateLimits, SweptSineAnalysisRefusesRatesAndSweepsOutsideItsRangeAndIsFiniteAcrossIt)
{
    OwnedCurves curves(600);
    std::vector<double> complexWork(32768);
    std::vector<float> spectrum(8193);
    constexpr int longest = 3200000; // 12 blocks of 262144 at 768000 Hz
    std::vector<float> left(longest);
    std::vector<float> right(longest);
    const auto analyse = [&](float rate, int count) {
        FrResult r{kSentinel, kSentinel, kSentinel, kSentinel, &curves.set};
        FRSAnalyzeInput(left.data(), right.data(), count, rate, 0, &r, complexWork.data(),
                        spectrum.data(), 0, 0, 0);
        return r;
    };
    FRSGenerateOutput(left.data(), right.data(), longest, 48000.0f, 0);
    for (const float rate : {1e-4f, 0.003f, 7999.0f, 8000.0f, 44000.0f, 768001.0f, kInf}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(analyse(rate, longest).smallest20k, kSentinel);
    }
    // Blocks of 16384 points up to 48000 Hz, 32768 up to 96000 Hz, ..., 262144 at 768000 Hz.
    const struct {
        float rate;
        int shortest;
    } sweeps[] = {{44100.0f, 12 * 16384}, {48001.0f, 12 * 32768}, {768000.0f, longest - 54272}};
    for (const auto& sweep : sweeps) {
        SCOPED_TRACE(sweep.rate);
        FRSGenerateOutput(left.data(), right.data(), sweep.shortest, sweep.rate, 0);
        const FrResult r = analyse(sweep.rate, sweep.shortest);
        EXPECT_TRUE(std::isfinite(r.smallest20k) && std::isfinite(r.largest20k));
        EXPECT_NE(r.smallest20k, kSentinel);
        EXPECT_TRUE(std::all_of(curves.left.begin(), curves.left.end(),
                                [](float x) { return std::isfinite(x); }));
        FRSGenerateOutput(left.data(), right.data(), sweep.shortest - 1, sweep.rate, 0);
        EXPECT_EQ(analyse(sweep.rate, sweep.shortest - 1).smallest20k, kSentinel);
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

TEST(RefusedAnalyses, ImpulseResponseBeyondTheLargestSampleLeavesTheRecordingAsItWas)
{
    Channels c;
    std::vector<float> workspace(262143);
    MLSGenerateOutput(c.left.data(), c.right.data(), kCount);
    c.left[100000] = 1.01e15f;
    const std::vector<float> before = c.left;
    MLSAnalyzeInput(c.left.data(), workspace.data(), kCount);
    EXPECT_TRUE(SameSamples(before, c.left));
    c.left[100000] = 1e15f;
    MLSAnalyzeInput(c.left.data(), workspace.data(), kCount);
    EXPECT_TRUE(std::all_of(c.left.begin(), c.left.begin() + 1024,
                            [](float x) { return std::isfinite(x); }));
    EXPECT_EQ(c.left[2000], 0.0f) << "a period up to the largest sample is analysed";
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

// A signal generated at 48000 Hz and analysed at a rate whose half lies below its tones (or
// whose read-outs its tones miss) gives no figure; analysed at 48000 Hz it gives one.
struct OtherRateCase {
    std::string name;
    float rate;  // the rate of the refused analysis
    std::function<void(Channels&)> generate;
    std::function<float(Channels&, float)> analyse;  // the record's first figure
};

class AnalysedAtALowerRate : public ::testing::TestWithParam<OtherRateCase> {};

constexpr float kGeneratedRate = 48000.0f;

INSTANTIATE_TEST_SUITE_P(
    Limits, AnalysedAtALowerRate,
    ::testing::Values(
        OtherRateCase{"CrosstalkAt16000Hz", 16000.0f,
                      [](Channels& c) {
                          CTGenerateOutput(c.left.data(), c.right.data(), kCount, kGeneratedRate,
                                           0);
                      },
                      [](Channels& c, float rate) {
                          static OwnedCurves curves(136);
                          static std::vector<float> work(32769);
                          CtResult r{kSentinel, 0, 0, 0, 0, 0, &curves.set};
                          CTAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r, 0,
                                         work.data());
                          return r.leftToRight100;
                      }},
        OtherRateCase{"FixedFrequenciesAt8000Hz", 8000.0f,
                      [](Channels& c) {
                          FRGenerateOutput(c.left.data(), c.right.data(), kCount, kGeneratedRate,
                                           0, 1);
                      },
                      [](Channels& c, float rate) {
                          static OwnedCurves curves(136);
                          FrResult r{kSentinel, 0, 0, 0, &curves.set};
                          FRAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r,
                                         65536);
                          return r.smallest20k;
                      }},
        OtherRateCase{"ThdAtASetOfTonesAt16000Hz", 16000.0f,
                      [](Channels& c) {
                          ThdAcGenerateOutput(c.left.data(), c.right.data(), kCount,
                                              kGeneratedRate, 0, 100.0f, 10000.0f, 2, -30.0f);
                      },
                      [](Channels& c, float rate) {
                          static OwnedCurves curves(2);
                          ThdAcResult r{{}, &curves.set};
                          curves.frequencies[0] = kSentinel;
                          ThdAcAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r,
                                            -15.0f, -6.0f, 0, 1);
                          return curves.frequencies[0];
                      }},
        OtherRateCase{"SweptImdAt8000Hz", 8000.0f,
                      [](Channels& c) {
                          ImdSweptGenerateOutput(c.left.data(), c.right.data(), kCount,
                                                 kGeneratedRate, 0, -3.0f);
                      },
                      [](Channels& c, float rate) {
                          static OwnedCurves curves(600);
                          ImdSweptResult r{kSentinel, 0, 0, 0, 0, 0, &curves.set};
                          ImdSweptAnalyzeInput(c.left.data(), c.right.data(), kCount, rate, 0, &r,
                                               0);
                          return r.left5000;
                      }}),
    CaseName());

TEST_P(AnalysedAtALowerRate, GivesNoFigure)
{
    const OtherRateCase& c = GetParam();
    Channels channels;
    c.generate(channels);
    EXPECT_EQ(c.analyse(channels, c.rate), kSentinel);
    EXPECT_NE(c.analyse(channels, kGeneratedRate), kSentinel);
}

// THD at a set of tones measures at the tones of the recorded plan, whichever test generated
// last (the plan's tones share storage with the multitone tables), and without a plan refuses.
TEST(ThdAcPlan, AnalysisReadsThePlansTonesAfterOtherCallsAndNeedsAPlan)
{
    constexpr float rate = 48000.0f;
    const int count = ThdAcTellSize(0, 1000.0f, 4000.0f, 3, -30.0f);
    std::vector<float> left(static_cast<std::size_t>(count));
    std::vector<float> right(static_cast<std::size_t>(count));
    ThdAcGenerateOutput(left.data(), right.data(), count, rate, 0, 1000.0f, 4000.0f, 3, -30.0f);
    const auto analyse = [&] {
        OwnedCurves curves(3);
        curves.frequencies[0] = kSentinel;
        ThdAcResult r{{}, &curves.set};
        ThdAcAnalyzeInput(left.data(), right.data(), count, rate, 0, &r, -15.0f, -6.0f, 0, 1);
        std::vector<float> figures = curves.frequencies;
        figures.insert(figures.end(), curves.left.begin(), curves.left.end());
        return figures;
    };
    const std::vector<float> generated = analyse();
    // Tones evenly spaced in the square root of frequency: 1000, 2250 and 4000 Hz.
    EXPECT_NEAR(generated[0], 1000.0f, 0.01f);
    EXPECT_NEAR(generated[1], 2250.0f, 0.01f);
    EXPECT_NEAR(generated[2], 4000.0f, 0.01f);

    Channels other;
    CTGenerateOutput(other.left.data(), other.right.data(), kCount, rate, 0);
    EXPECT_EQ(analyse(), generated) << "after a crosstalk generation";
    ASSERT_EQ(ThdAcTellSize(0, 1000.0f, 4000.0f, 3, -30.0f), count);
    EXPECT_EQ(analyse(), generated) << "after a size query";

    ASSERT_EQ(ThdAcTellSize(0, 1000.0f, 4000.0f, 0, -30.0f), 0);
    EXPECT_EQ(analyse()[0], kSentinel) << "the empty plan";
}

}  // namespace
}  // namespace testslib_test
