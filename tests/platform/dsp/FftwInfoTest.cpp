// What the processor-information window reads from FFTW: its version, the plan of the largest
// transform prepared, and the vector path a plan names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/dsp/CpuDispatch.h"
#include "platform/dsp/FftwInfo.h"
#include "platform/dsp/IppRealFft.h"
#include "platform/sys/CpuInfo.h"

TEST(FftwInfo, VersionTextIsFftwsOwn)
{
    const std::string version = FftwVersionText();
    EXPECT_EQ(version.rfind("fftw-3.", 0), 0u) << version;
}

TEST(FftwInfo, SimdPathIsTheWidestCodeletFamilyOfThePlan)
{
    struct Row {
        const char* plan;
        const char* path;
    };
    const Row table[] = {
        {"(rdft2-ct-dit/32\n  (hc2c-direct-32/124/1 \"hc2cfdftv_32_avx\"\n (dft-direct-16 \"n1fv_16_avx\"))", "avx"},
        {"(dft-direct-16 \"n1fv_16_sse2\")\n(dftw-direct-16/16 \"t3fv_16_avx2\")", "avx2"},
        {"(dft-direct-16 \"n1fv_16_avx2_128\")", "avx2_128"},
        {"(dft-direct-16 \"n1fv_16_avx_128_fma\")", "avx_128_fma"},
        {"(rdft2-r2hc-direct-2 \"r2cf_2\")\n(rdft2-r2hc01-direct-32 \"r2cfII_32\")", "scalar"},
        {"", "scalar"},
        {"(dft-direct-8 \"n1fv_8_neon\")", "neon"},
    };
    for (const Row& r : table)
        EXPECT_EQ(FftwSimdPathOf(r.plan), r.path) << r.plan;
}

TEST(FftwInfo, LargestTransformIsTrackedAndItsPlanDescribed)
{
    ResetLargestRealFftOrder();
    EXPECT_EQ(LargestRealFftOrder(), 0);
    {
        IppRealFft a;
        a.Init(4096);
        IppRealFft b;
        b.Init(65536);
        a.Init(1024);
    }
    EXPECT_EQ(LargestRealFftOrder(), 16);
    const std::string plan = DescribeRealFftPlan(LargestRealFftOrder());
    EXPECT_NE(plan.find("rdft"), std::string::npos) << plan;
    // The path this FFTW chose is one it was built with, or its scalar code.
    const std::string path = FftwSimdPathOf(plan);
    bool known = path == "scalar";
    for (const std::string& built : FftwBuildPaths(FftwVersionText())) {
        std::string spelled = built;
        for (char& c : spelled)
            if (c == '-')
                c = '_';
        known = known || spelled == path;
    }
    EXPECT_TRUE(known) << path << " in " << FftwVersionText();
    EXPECT_EQ(DescribeRealFftPlan(0), "");
    EXPECT_EQ(DescribeRealFftPlan(31), "");
    ResetLargestRealFftOrder();
    EXPECT_EQ(LargestRealFftOrder(), 0);
}

// Every processor the options tree can force predates SSE2: forcing one holds FFTW to its scalar
// code, plans made before are dropped, and the transform's figures stay the same.
TEST(FftwInfo, ForcedCodePathPlansWithoutVectorCode)
{
    constexpr int kOrder = 12;
    constexpr std::uint32_t kN = 1u << kOrder;
    std::vector<double> in(kN);
    for (std::uint32_t i = 0; i < kN; ++i)
        in[i] = std::sin(0.37 * i) + 0.25 * std::cos(1.91 * i);
    const auto transform = [&] {
        IppRealFft fft;
        fft.Init(kN);
        std::vector<double> out(kN + 2);
        fft.Forward(in.data(), out.data());
        return out;
    };
    ResetCpuDispatch();
    const std::string automatic = FftwSimdPathOf(DescribeRealFftPlan(kOrder));
    const std::vector<double> automaticFigures = transform();

    SelectCpuCodePath(1);
    EXPECT_EQ(FftwSimdPathOf(DescribeRealFftPlan(kOrder)), "scalar");
    const std::vector<double> scalarFigures = transform();
    for (std::uint32_t k = 0; k < kN + 2; ++k)
        EXPECT_NEAR(scalarFigures[k], automaticFigures[k], 1e-9) << k;

    SelectCpuCodePath(0);
    EXPECT_EQ(FftwSimdPathOf(DescribeRealFftPlan(kOrder)), automatic);
    if (!FftwBuildPaths(FftwVersionText()).empty()) {
        EXPECT_NE(automatic, "scalar") << "FFTW chooses its vector code when left to itself";
    }
    ResetCpuDispatch();
}
