// The sample converters against values worked out by hand from the layouts: every driver sample
// type in both directions, with the edges that catch a wrong port (+1.0 saturating, +-0.5, sign
// extension on reading, truncation against rounding, the format's precision, bytes that a type
// must leave alone).
#include "plugins/asio/AsioSampleConverters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t kUntouched = 0xAA;  // what a converter must leave in the bytes it skips
constexpr int kBlock = 5;                  // samples per block: the row's sample repeated

// 1.6 steps of a (k + 1)-bit field: truncation gives 1, rounding 2.
float Steps(double steps, int k) { return static_cast<float>(steps * std::ldexp(1.0, -k)); }

struct OutputRow {
    std::int32_t type;
    std::int32_t formatCode;
    float x;
    Bytes sample;  // one driver sample; kUntouched where the type writes nothing
};

std::string Hex(const Bytes& b)
{
    std::string s;
    char part[4];
    for (std::uint8_t v : b) {
        std::snprintf(part, sizeof part, "%02X ", v);
        s += part;
    }
    return s;
}

TEST(AsioSampleConverters, OutputOfEveryTypeAgainstHandWorkedBytes)
{
    const std::vector<OutputRow> rows = {
        {kAsioInt16MSB, 16, 1.0f, {0x7F, 0xFF}},
        {kAsioInt16MSB, 16, 0.5f, {0x40, 0x00}},
        {kAsioInt16MSB, 16, -0.5f, {0xC0, 0x00}},
        {kAsioInt16MSB, 16, -1.0f, {0x80, 0x00}},
        {kAsioInt16MSB, 16, Steps(1.6, 15), {0x00, 0x01}},    // truncated
        {kAsioInt16MSB, 16, Steps(-1.6, 15), {0xFF, 0xFF}},   // toward zero
        {kAsioInt24MSB, 16, 1.0f, {0x7F, 0xFF, 0xFF}},
        {kAsioInt24MSB, 16, -0.5f, {0xC0, 0x00, 0x00}},
        {kAsioInt24MSB, 16, Steps(1.6, 23), {0x00, 0x00, 0x01}},
        {kAsioInt32MSB, 16, 1.0f, {0x7F, 0xFF, 0xFF, 0xFF}},
        {kAsioInt32MSB, 16, 0.5f, {0x40, 0x00, 0x00, 0x00}},
        {kAsioInt32MSB, 16, Steps(-1.6, 31), {0xFF, 0xFF, 0xFF, 0xFF}},
        {kAsioFloat32MSB, 16, 0.5f, {0x3F, 0x00, 0x00, 0x00}},
        {kAsioFloat64MSB, 16, 0.5f, {0x3F, 0xE0, 0, 0, 0, 0, 0, 0}},
        {kAsioInt32MSB16, 16, 0.5f, {0x40, 0x00, kUntouched, kUntouched}},
        {kAsioInt32MSB16, 16, 1.0f, {0x7F, 0xFF, kUntouched, kUntouched}},
        {kAsioInt32MSB18, 16, 0.5f, {0x40, 0x00, 0x00, kUntouched}},
        {kAsioInt32MSB18, 16, 1.0f, {0x7F, 0xFF, 0xC0, kUntouched}},
        {kAsioInt32MSB18, 16, -0.5f, {0xC0, 0x00, 0x00, kUntouched}},
        {kAsioInt32MSB20, 16, 0.5f, {0x40, 0x00, 0x00, kUntouched}},
        {kAsioInt32MSB20, 16, 1.0f, {0x7F, 0xFF, 0xF0, kUntouched}},
        {kAsioInt32MSB24, 16, -0.5f, {0xC0, 0x00, 0x00, kUntouched}},
        {kAsioInt32MSB24, 16, Steps(1.6, 23), {0x00, 0x00, 0x01, kUntouched}},
        // Format-dependent: rounded to the format's width, at the top of the container.
        {kAsioInt16LSB, 16, 0.5f, {0x00, 0x40}},
        {kAsioInt16LSB, 16, 1.0f, {0xFF, 0x7F}},
        {kAsioInt16LSB, 16, Steps(1.6, 15), {0x02, 0x00}},  // rounded
        {kAsioInt16LSB, 8, 1.0f, {0x00, 0x7F}},
        {kAsioInt16LSB, 8, Steps(1.6, 7), {0x00, 0x02}},
        {kAsioInt16LSB, 24, Steps(1.6, 15), {0x02, 0x00}},
        {kAsioInt16LSB, 33, -0.5f, {0x00, 0xC0}},
        {kAsioInt24LSB, 8, 0.5f, {0x00, 0x00, 0x40}},
        {kAsioInt24LSB, 16, Steps(1.6, 15), {0x00, 0x02, 0x00}},
        {kAsioInt24LSB, 24, Steps(1.6, 23), {0x02, 0x00, 0x00}},
        {kAsioInt24LSB, 32, 1.0f, {0xFF, 0xFF, 0x7F}},
        {kAsioInt24LSB, 33, -0.5f, {0x00, 0x00, 0xC0}},
        {kAsioInt32LSB, 16, 0.5f, {0x00, 0x00, 0x00, 0x40}},  // 16384 << 16
        {kAsioInt32LSB, 8, Steps(1.6, 7), {0x00, 0x00, 0x00, 0x02}},
        {kAsioInt32LSB, 16, Steps(-1.6, 15), {0x00, 0x00, 0xFE, 0xFF}},
        {kAsioInt32LSB, 24, Steps(1.6, 23), {0x00, 0x02, 0x00, 0x00}},
        {kAsioInt32LSB, 32, 1.0f, {0xFF, 0xFF, 0xFF, 0x7F}},
        {kAsioInt32LSB, 32, -0.5f, {0x00, 0x00, 0x00, 0xC0}},
        {kAsioInt32LSB, 33, Steps(1.6, 31), {0x02, 0x00, 0x00, 0x00}},
        {kAsioFloat32LSB, 16, 0.5f, {0x00, 0x00, 0x00, 0x3F}},
        {kAsioFloat32LSB, 33, -0.0f, {0x00, 0x00, 0x00, 0x80}},
        {kAsioFloat64LSB, 16, 0.5f, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
        {kAsioInt32LSB16, 16, -0.5f, {0x00, 0xC0, 0x00, 0x00}},
        {kAsioInt32LSB16, 16, 1.0f, {0xFF, 0x7F, 0x00, 0x00}},
        {kAsioInt32LSB18, 16, 0.5f, {0x00, 0x00, 0x01, 0x00}},
        {kAsioInt32LSB18, 16, -0.5f, {0x00, 0x00, 0x03, 0x00}},
        {kAsioInt32LSB20, 16, -0.5f, {0x00, 0x00, 0x0C, 0x00}},
        {kAsioInt32LSB24, 16, -0.5f, {0x00, 0x00, 0xC0, 0x00}},
        {kAsioInt32LSB24, 16, Steps(-1.6, 23), {0xFF, 0xFF, 0xFF, 0x00}},
    };
    for (const OutputRow& row : rows) {
        SCOPED_TRACE(std::string(AsioSampleTypeName(row.type)) + " code " + std::to_string(row.formatCode) +
                     " x " + std::to_string(row.x));
        const auto stride = static_cast<std::size_t>(AsioSampleBytes(row.type));
        ASSERT_EQ(stride, row.sample.size());
        const std::vector<float> samples(kBlock, row.x);
        Bytes driver((kBlock + 1) * stride, kUntouched);
        AsioConvertOutput(row.type, kBlock, driver.data(), samples.data(), row.formatCode);
        Bytes expected;
        for (int i = 0; i < kBlock; ++i)
            expected.insert(expected.end(), row.sample.begin(), row.sample.end());
        expected.resize((kBlock + 1) * stride, kUntouched);  // nothing past the block
        EXPECT_EQ(Hex(driver), Hex(expected));
    }
}

struct InputRow {
    std::int32_t type;
    std::int32_t formatCode;
    Bytes sample;
    double x;
};

TEST(AsioSampleConverters, InputOfEveryTypeAgainstHandWorkedValues)
{
    const std::vector<InputRow> rows = {
        {kAsioInt16MSB, 16, {0x40, 0x00}, 0.5},
        {kAsioInt16MSB, 16, {0x80, 0x00}, -1.0},
        {kAsioInt16MSB, 16, {0xFF, 0xFF}, -std::ldexp(1.0, -15)},  // sign-extended
        {kAsioInt24MSB, 16, {0xC0, 0x00, 0x00}, -0.5},
        {kAsioInt24MSB, 16, {0x7F, 0xFF, 0xFF}, 1.0 - std::ldexp(1.0, -23)},
        {kAsioInt32MSB, 16, {0xC0, 0x00, 0x00, 0x00}, -0.5},
        {kAsioFloat32MSB, 16, {0x3F, 0x00, 0x00, 0x00}, 0.5},
        {kAsioFloat64MSB, 16, {0xBF, 0xE0, 0, 0, 0, 0, 0, 0}, -0.5},
        {kAsioInt32MSB16, 16, {0xC0, 0x00, 0x12, 0x34}, -0.5},  // bytes 2 and 3 ignored
        {kAsioInt32MSB18, 16, {0xC0, 0x00, 0x00, 0x12}, -0.5},
        {kAsioInt32MSB18, 16, {0xFF, 0xFF, 0xC0, 0x00}, -std::ldexp(1.0, -17)},
        {kAsioInt32MSB20, 16, {0xC0, 0x00, 0x00, 0x00}, -0.5},
        {kAsioInt32MSB24, 16, {0x40, 0x00, 0x00, 0x77}, 0.5},
        {kAsioInt16LSB, 16, {0x00, 0xC0}, -0.5},
        {kAsioInt16LSB, 32, {0xFF, 0xFF}, -std::ldexp(1.0, -15)},
        {kAsioInt16LSB, 8, {0x7F, 0x40}, 0.5},  // an 8-bit stream keeps the high byte
        {kAsioInt24LSB, 16, {0x00, 0x00, 0xC0}, -0.5},
        {kAsioInt24LSB, 8, {0x01, 0x00, 0x00}, std::ldexp(1.0, -23)},
        {kAsioInt32LSB, 16, {0x34, 0x12, 0x00, 0xC0}, -0.5},  // word >> 16
        {kAsioInt32LSB, 16, {0x00, 0x00, 0xFF, 0xFF}, -std::ldexp(1.0, -15)},
        {kAsioInt32LSB, 24, {0x12, 0x00, 0x00, 0xC0}, -0.5},  // word >> 8
        {kAsioInt32LSB, 24, {0x00, 0x01, 0x00, 0x00}, std::ldexp(1.0, -23)},
        {kAsioInt32LSB, 32, {0xFF, 0xFF, 0xFF, 0xFF}, -std::ldexp(1.0, -31)},
        {kAsioInt32LSB, 33, {0x00, 0x00, 0x00, 0xC0}, -0.5},
        {kAsioInt32LSB, 8, {0x7F, 0x7F, 0x7F, 0x40}, 0.5},
        {kAsioFloat32LSB, 16, {0x00, 0x00, 0x80, 0xBE}, -0.25},
        {kAsioFloat64LSB, 16, {0, 0, 0, 0, 0, 0, 0xD0, 0x3F}, 0.25},
        {kAsioInt32LSB16, 16, {0x00, 0xC0, 0xFF, 0xFF}, -0.5},  // upper half ignored
        {kAsioInt32LSB18, 16, {0x00, 0x00, 0x03, 0x00}, -0.5},
        {kAsioInt32LSB20, 16, {0x00, 0x00, 0x0C, 0xFF}, -0.5},
        {kAsioInt32LSB24, 16, {0x00, 0x00, 0xC0, 0x7F}, -0.5},
        {kAsioInt32LSB24, 16, {0xFF, 0xFF, 0xFF, 0x00}, -std::ldexp(1.0, -23)},
    };
    for (const InputRow& row : rows) {
        SCOPED_TRACE(std::string(AsioSampleTypeName(row.type)) + " code " + std::to_string(row.formatCode) + " " +
                     Hex(row.sample));
        ASSERT_EQ(static_cast<std::size_t>(AsioSampleBytes(row.type)), row.sample.size());
        Bytes driver;
        for (int i = 0; i < kBlock; ++i)
            driver.insert(driver.end(), row.sample.begin(), row.sample.end());
        std::vector<float> samples(kBlock + 1, 123.0f);
        AsioConvertInput(row.type, kBlock, driver.data(), samples.data(), row.formatCode);
        for (int i = 0; i < kBlock; ++i)
            EXPECT_EQ(samples[static_cast<std::size_t>(i)], static_cast<float>(row.x)) << i;
        EXPECT_EQ(samples[kBlock], 123.0f);  // nothing past the block
    }
}

TEST(AsioSampleConverters, Float32LsbOfAFloatStreamCopiesBitPatternsBothWays)
{
    const std::uint32_t patterns[] = {0x7FC12345u, 0x00000001u, 0x80000000u, 0x3F800000u, 0xFF800000u};
    for (std::uint32_t bits : patterns) {
        float x;
        std::memcpy(&x, &bits, 4);
        std::uint32_t out = 0;
        AsioConvertOutput(kAsioFloat32LSB, 1, &out, &x, 33);
        EXPECT_EQ(out, bits);
        float back = 0;
        AsioConvertInput(kAsioFloat32LSB, 1, &bits, &back, 33);
        std::uint32_t backBits;
        std::memcpy(&backBits, &back, 4);
        EXPECT_EQ(backBits, bits);
    }
}

// A float value at `bits` (8, 16, 24 or 32) as a device of that width plays it: the nearest step,
// saturated at the largest code.
double PlayedAt(double x, int bits)
{
    const double scale = std::ldexp(1.0, bits - 1);
    return std::clamp(std::nearbyint(x * scale), -scale, scale - 1.0) / scale;
}

// The same value as a WAV file of that width stores and reads it: 8-bit files are offset binary
// with the coder's offset of 0.001 full scale, read back as (b - 127.5) / 128 - 0.001.
double StoredAt(double x, int bits)
{
    if (bits != 8)
        return PlayedAt(x, bits);
    const double b = std::clamp(std::round((x + 0.001) * 128.0 + 127.5), 0.0, 255.0);
    return (b - 127.5) / 128.0 - 0.001;
}

// Float containers (JACK's ports are Float32LSB) hold any precision: a stream opened at an integer
// width plays and records only that width's steps, the values its own WAV file holds.
TEST(AsioSampleConverters, FloatContainersCarryOnlyTheStreamsWidth)
{
    const float values[] = {0.3f + 1e-9f, -0.123456789f, Steps(1.6, 15), Steps(-2.5, 23), 1.0f, -1.0f, 1e-12f};
    for (const std::int32_t type : {kAsioFloat32LSB, kAsioFloat32MSB, kAsioFloat64LSB, kAsioFloat64MSB}) {
        const auto stride = static_cast<std::size_t>(AsioSampleBytes(type));
        for (const int bits : {8, 16, 24, 32}) {
            for (const float x : values) {
                SCOPED_TRACE(std::string(AsioSampleTypeName(type)) + " code " + std::to_string(bits) + " x " +
                             std::to_string(x));
                // Played into the container, read back as a float stream would read it.
                Bytes driver(stride);
                AsioConvertOutput(type, 1, driver.data(), &x, bits);
                float played = 0;
                AsioConvertInput(type, 1, driver.data(), &played, 33);
                EXPECT_EQ(played, static_cast<float>(PlayedAt(x, bits)));
                // Written into the container by a float stream, recorded at the width.
                AsioConvertOutput(type, 1, driver.data(), &x, 33);
                float recorded = 0;
                AsioConvertInput(type, 1, driver.data(), &recorded, bits);
                EXPECT_EQ(recorded, static_cast<float>(StoredAt(x, bits)));
            }
        }
    }
}

TEST(AsioSampleConverters, FloatContainersAtAnIntegerWidthTakeNanAsSilence)
{
    const float nan = std::nanf("");
    std::uint32_t driver = 0;
    AsioConvertOutput(kAsioFloat32LSB, 1, &driver, &nan, 16);
    EXPECT_EQ(driver, 0u);
    std::memcpy(&driver, &nan, 4);
    float recorded = 1.0f;
    AsioConvertInput(kAsioFloat32LSB, 1, &driver, &recorded, 24);
    EXPECT_EQ(recorded, 0.0f);
}

TEST(AsioSampleConverters, TypesWithoutConverterLeaveBothBuffersAlone)
{
    for (const std::int32_t type : {5, 6, 7, 12, 13, 14, 15, 21, 22, 23, 32, 33, 40}) {
        SCOPED_TRACE(type);
        Bytes driver(64, kUntouched);
        std::vector<float> samples(8, 0.25f);
        AsioConvertOutput(type, 8, driver.data(), samples.data(), 16);
        EXPECT_EQ(driver, Bytes(64, kUntouched));
        AsioConvertInput(type, 8, driver.data(), samples.data(), 16);
        EXPECT_EQ(samples, std::vector<float>(8, 0.25f));
    }
    EXPECT_STREQ(AsioSampleTypeName(33), "DSDInt8MSB1");
    EXPECT_STREQ(AsioSampleTypeName(7), "Unknown");
}

}  // namespace
