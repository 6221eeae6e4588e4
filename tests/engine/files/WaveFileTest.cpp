/*
 * Drives WaveFile in both directions: what Create, WriteFrames and Close put on disk is read back
 * or compared with bytes built here, and byte sequences from WavBuilder, well formed or broken, go
 * through Read. The fixture supplies a temporary folder and fills the global LanguageTexts with
 * numbered messages, so a failure can be checked by errorEntry and by errorText. The later tests
 * look at the folder itself: the target changes when Close succeeds, and an abandoned or failed
 * write leaves no extra file. The message table, the file-size limit and the signal handler belong
 * to the whole process, so TearDown and the destructor of FileSizeLimit undo the changes made to
 * them.
 */
#include "engine/files/WaveFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/LanguageTexts.h"
#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WavBytes.h"

namespace {

using testsupport::AppendLe;
using testsupport::Bytes;
using testsupport::WavBuilder;

// The length comes from left alone, so right must hold at least as many samples; a shorter one
// would be read past its end. The rate is stored in the wave only: the rate of a written file is
// the one given to Create.
std::unique_ptr<CWaveformData> MakeWave(const std::vector<float>& left, const std::vector<float>& right,
                                        float rate = 48000.0f) {
    auto w = std::make_unique<CWaveformData>(static_cast<int>(left.size()));
    w->sampleRate = rate;
    for (std::size_t i = 0; i < left.size(); ++i) {
        w->left[i] = left[i];
        w->right[i] = right[i];
    }
    return w;
}

// Shared set-up for tests that read or write WAV files. Messages are derived from their entry
// number, for example entry 291 reads "wav message 291", so a helper can work out the expected
// text from the expected entry.
class WaveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLanguages();
        ResetRandomTable();
        ResetRuntimeRandom();
        // All strings are made before the first pointer is taken. Growing texts_ may move its
        // strings, and a pointer got from c_str() before such a move would no longer be valid.
        for (int e = kWavCannotOpen; e <= kWavNoMemory; ++e) {
            texts_.push_back("wav message " + std::to_string(e));
        }
        for (int e = kWavCannotOpen; e <= kWavNoMemory; ++e) LanguageTexts[e] = texts_[e - kWavCannotOpen].c_str();
    }
    void TearDown() override {
        // The entries point into texts_, which is destroyed with the fixture after TearDown, so
        // they are cleared while the strings still exist.
        for (int e = kWavCannotOpen; e <= kWavNoMemory; ++e) LanguageTexts[e] = nullptr;
        ResetLanguages();
        ResetRandomTable();
        ResetRuntimeRandom();
    }

    std::string Path(const char* name = "t.wav") const { return dir_.file(name); }

    // Writes the signal through WaveFile; true when all three steps succeed.
    bool Write(const std::string& path, const CWaveformData& w, int rate, int channels, int code) {
        // The chain stops at the first step that fails, and f is then destroyed without a
        // successful Close, which leaves the target file as it was.
        WaveFile f;
        return f.Create(path.c_str(), rate, static_cast<std::uint8_t>(channels),
                        static_cast<std::uint8_t>(code)) &&
               f.WriteFrames(&w) && f.Close();
    }

    // Checks the three signs of a refused file together: no wave, the entry number, and the text
    // of that entry. The entry must have its "wav message" text in LanguageTexts before the call,
    // or the last comparison fails.
    void ExpectReadFails(const Bytes& bytes, int entry) {
        testsupport::WriteBytes(Path("bad.wav"), bytes);
        WaveFile f;
        const auto wave = f.Read(Path("bad.wav").c_str());
        EXPECT_EQ(wave, nullptr);
        EXPECT_EQ(f.errorEntry, entry);
        EXPECT_EQ(std::string(f.errorText), "wav message " + std::to_string(entry));
    }

    // The caller passes the WaveFile in so that it can look at the format and frame count
    // afterwards. A failed read is reported here but does not stop the test, because a function
    // that returns a value cannot use ASSERT; callers check the result for null before they use
    // it.
    std::unique_ptr<CWaveformData> ReadOk(const Bytes& bytes, WaveFile& f) {
        testsupport::WriteBytes(Path("in.wav"), bytes);
        auto wave = f.Read(Path("in.wav").c_str());
        EXPECT_NE(wave, nullptr) << f.errorEntry;
        EXPECT_EQ(f.errorEntry, 0);
        return wave;
    }

    testsupport::TempDir dir_;
    std::vector<std::string> texts_;
};

// A test signal inside full scale: a sine on the left, a slower one on the right, and a few
// chosen values.
void FillTestSignal(std::vector<float>& l, std::vector<float>& r) {
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
        l.push_back(0.9f * static_cast<float>(std::sin(0.05 * i)));
        r.push_back(-0.7f * static_cast<float>(std::cos(0.011 * i)));
    }
    // Added after the 1000 sine frames, which makes 1007 in all. The values stay below 1.0 in size
    // so that no integer format has to limit them, which would break the half-step tolerance. The
    // right channel gets the opposite sign, so swapped channels would show.
    const float chosen[] = {0.0f, 0.5f, -0.5f, 0.99f, -0.99f, 1e-6f, -1e-6f};
    for (float v : chosen) {
        l.push_back(v);
        r.push_back(-v);
    }
}

TEST_F(WaveFileTest, EveryFormatCodeRoundTripsWithinItsStep) {
    std::vector<float> l, r;
    FillTestSignal(l, r);
    const auto wave = MakeWave(l, r);
    const struct {
        int code, bits, bytes;
        // An integer code rounds to the nearest step, so the error is at most half of one: for 16
        // bits the step is 1/32768 and the tolerance 0.5/32768. The comparison adds 1e-9 for the
        // arithmetic itself.
        double tolerance;  // half a step of the code
    } cases[] = {
        {8, 8, 1, 0.5 / 128},        {16, 16, 2, 0.5 / 32768},
        {24, 24, 3, 0.5 / 8388608},  {32, 32, 4, 1e-7},  // float precision of the decoded value
        {33, 32, 4, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The wave carries 48000 Hz but the file is made with 96000, so the rate checks below
        // prove that the rate given to Create is the one stored.
        ASSERT_TRUE(Write(Path(), *wave, 96000, 2, c.code));
        WaveFile f;
        const auto back = f.Read(Path().c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->count, l.size());
        EXPECT_EQ(back->sampleRate, 96000.0f);
        EXPECT_EQ(f.frames, static_cast<int>(l.size()));
        EXPECT_EQ(f.format.sampleRate, 96000);
        EXPECT_EQ(f.format.formatCode, c.code);  // 33 for float: the format the analysis reports
        EXPECT_EQ(f.format.channels, 2);
        EXPECT_EQ(f.format.bytesPerSample, c.bytes);
        EXPECT_EQ(f.formatCode, c.code);
        for (std::size_t i = 0; i < l.size(); ++i) {
            EXPECT_NEAR(back->left[i], l[i], c.tolerance + 1e-9) << i;
            EXPECT_NEAR(back->right[i], r[i], c.tolerance + 1e-9) << i;
        }
    }
}

TEST_F(WaveFileTest, FloatFileReadsBackBitExactly) {
    // Chosen for what a conversion could lose: the sign of zero, a subnormal (1e-40), and values
    // far outside -1..1, which the integer formats would limit but the float format must keep.
    const std::vector<float> l = {0.0f, -0.0f, 1e-40f, 3.5f, -123.25f, 0.1f,
                                  std::numeric_limits<float>::max()};
    const std::vector<float> r = {1.0f, -1.0f, std::numeric_limits<float>::min(), 0.3f, 1e30f, -0.1f, 0.0f};
    const auto wave = MakeWave(l, r);
    ASSERT_TRUE(Write(Path(), *wave, 44100, 2, 33));
    WaveFile f;
    const auto back = f.Read(Path().c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(f.formatCode, 33);
    EXPECT_EQ(f.format.formatCode, 33);
    for (std::size_t i = 0; i < l.size(); ++i) {
        // Bits are compared, not values, because -0.0f == 0.0f is true and a lost sign would go
        // unnoticed.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back->left[i]), std::bit_cast<std::uint32_t>(l[i]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back->right[i]), std::bit_cast<std::uint32_t>(r[i]));
    }
}

// Float samples that are not numbers refuse the file wherever they are: in either channel, in
// the first frame or in the last one (past the reader's first block of frames), in stereo and
// mono files. Every finite value, the extremes among them, reads.
TEST_F(WaveFileTest, FloatSamplesThatAreNotNumbersRefuseTheFile) {
    const std::string text = "wav message 512";
    // ExpectReadFails expects "wav message " followed by the entry number, so this text has to
    // carry the number of kWavNotANumber, 512.
    LanguageTexts[kWavNotANumber] = text.c_str();
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr std::size_t kFrames = 20000;
    struct Case {
        const char* what;
        int channels;
        float value;
        int channel;        // 0 left, 1 right
        std::size_t frame;  // where the value goes
        bool refused;
    };
    const Case cases[] = {
        {"NaN, left, first frame", 2, kNan, 0, 0, true},
        {"NaN, right, last frame", 2, kNan, 1, kFrames - 1, true},
        {"+Inf, left, last frame", 2, kInf, 0, kFrames - 1, true},
        {"+Inf, right, first frame", 2, kInf, 1, 0, true},
        {"-Inf, left, first frame", 2, -kInf, 0, 0, true},
        {"-Inf, right, last frame", 2, -kInf, 1, kFrames - 1, true},
        {"signalling NaN, right, first frame", 2, std::numeric_limits<float>::signaling_NaN(), 1, 0, true},
        {"mono NaN, last frame", 1, kNan, 0, kFrames - 1, true},
        {"mono -Inf, first frame", 1, -kInf, 0, 0, true},
        {"largest float", 2, std::numeric_limits<float>::max(), 1, kFrames - 1, false},
        {"lowest float", 2, std::numeric_limits<float>::lowest(), 0, 0, false},
        {"smallest subnormal", 2, std::numeric_limits<float>::denorm_min(), 0, kFrames - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> samples(kFrames * static_cast<std::size_t>(c.channels), 0.25f);
        // Samples are interleaved, so the place is frame * channels + channel. The right sample of
        // the last stereo frame is 19999 * 2 + 1 = 39999, the last of 40000; in mono the last
        // frame is simply index 19999.
        samples[c.frame * static_cast<std::size_t>(c.channels) + static_cast<std::size_t>(c.channel)] = c.value;
        Bytes data;
        for (float v : samples) AppendLe(data, std::bit_cast<std::uint32_t>(v), 4);
        const Bytes file = WavBuilder().Fmt(3, c.channels, 48000, 32).Data(data).Build();
        if (c.refused) {
            ExpectReadFails(file, kWavNotANumber);
            continue;
        }
        WaveFile f;
        const auto wave = ReadOk(file, f);
        ASSERT_NE(wave, nullptr);
        // The accepted cases must also arrive unchanged at the very frame and side where they were
        // put, so a reader that limited or flushed extreme values to zero would fail here.
        const float* side = c.channel == 0 ? wave->left : wave->right;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(side[c.frame]), std::bit_cast<std::uint32_t>(c.value));
    }
    // The table must not keep a pointer to text, which ends with this test.
    LanguageTexts[kWavNotANumber] = nullptr;
}

// The header fields and samples of a written file, built here from the file format.
Bytes ExpectedFile(int tag, int channels, int rate, int bits, const Bytes& samples) {
    return WavBuilder().Fmt(tag, channels, rate, bits).Data(samples).Build();
}

TEST_F(WaveFileTest, WrittenFilesMatchTheFormatByteForByte) {
    const auto wave = MakeWave({0.5f, 1.0f, 0.25f}, {-0.5f, -1.0f, 0.0f});
    Bytes pcm16;
    // Left and right alternate, so the first two values are frame 0. At 16 bits 0.5 * 32768 =
    // 16384; 1.0 would give 32768, one more than fits, and is limited to 32767, while -1.0 reaches
    // -32768 exactly. The cast to unsigned keeps the two's complement bits of negative values.
    for (int v : {16384, -16384, 32767, -32768, 8192, 0}) AppendLe(pcm16, static_cast<std::uint16_t>(v), 2);
    Bytes pcm24;
    for (int v : {4194304, -4194304, 8388607, -8388608, 2097152, 0})
        AppendLe(pcm24, static_cast<std::uint32_t>(v), 3);
    // The same frames scaled by 2^31: 0.5 becomes 1073741824 and 1.0 is limited to 2147483647. The
    // list is long long because 2147483648, the number behind the minus sign, does not fit in a
    // 32-bit int.
    Bytes pcm32;
    for (long long v : {1073741824LL, -1073741824LL, 2147483647LL, -2147483648LL, 536870912LL, 0LL})
        AppendLe(pcm32, static_cast<std::uint32_t>(v), 4);
    Bytes floats;
    for (float v : {0.5f, -0.5f, 1.0f, -1.0f, 0.25f, 0.0f}) AppendLe(floats, std::bit_cast<std::uint32_t>(v), 4);
    // 8 bits: round((x + 0.001) * 128 + 127.5), limited to 0..255.
    const Bytes pcm8 = {192, 64, 255, 0, 160, 128};
    const struct {
        int code, tag, bits;
        Bytes samples;
    } cases[] = {
        {8, 1, 8, pcm8}, {16, 1, 16, pcm16}, {24, 1, 24, pcm24}, {32, 1, 32, pcm32}, {33, 3, 32, floats},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(Write(Path(), *wave, 48000, 2, c.code));
        const Bytes file = testsupport::ReadBytes(Path());
        const Bytes expected = ExpectedFile(c.tag, 2, 48000, c.bits, c.samples);
        // The header is 44 bytes in all five formats: 12 for RIFF and WAVE, 24 for the format
        // chunk with its 16-byte record, and 8 for the head of the data chunk. Float files
        // therefore get no longer record and no further chunk.
        EXPECT_EQ(file.size(), 44 + c.samples.size());
        EXPECT_EQ(file, expected);
    }
}

TEST_F(WaveFileTest, SizeFieldsCountTheFramesWritten) {
    // Zero frames is a valid file made of the header alone, and 40000 frames give sizes that need
    // more than two bytes in the size fields.
    for (int n : {0, 1, 7, 40000}) {
        SCOPED_TRACE(n);
        const auto wave = MakeWave(std::vector<float>(n, 0.1f), std::vector<float>(n, -0.1f));
        WaveFile f;
        ASSERT_TRUE(f.Create(Path().c_str(), 44100, 2, 16));
        ASSERT_TRUE(f.WriteFrames(wave.get()));
        // The RIFF size leaves out its own 8-byte head, so it is 44 - 8 = 36 plus 4 bytes for each
        // 16-bit stereo frame. For 7 frames that is 64, with a data size of 28 and a file of 72
        // bytes. Both fields are already right after WriteFrames, before Close.
        EXPECT_EQ(f.riffSize, 36u + 4u * n);
        EXPECT_EQ(f.dataSize, 4u * n);
        ASSERT_TRUE(f.Close());
        const Bytes file = testsupport::ReadBytes(Path());
        ASSERT_EQ(file.size(), 44u + 4u * n);
        const auto le32 = [&](std::size_t at) {
            // The top byte is made unsigned before the shift, since a value of 128 or more moved
            // up by 24 would reach the sign bit of an int.
            return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (static_cast<std::uint32_t>(file[at + 3]) << 24);
        };
        EXPECT_EQ(le32(4), 36u + 4u * n);
        EXPECT_EQ(le32(40), 4u * n);
    }
}

TEST_F(WaveFileTest, SixteenBitWriteSaturatesAndEightBitZeroIsOneHundredTwentyEight) {
    const auto wave = MakeWave({1.0f, 2.0f, -7.0f, std::nanf("")}, {-1.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(Write(Path(), *wave, 48000, 2, 16));
    const Bytes file = testsupport::ReadBytes(Path());
    // The index counts interleaved samples, not frames: frame k has its left sample at 2k and its
    // right one at 2k + 1. So s16(4) is the left sample of frame 2, the -7.0.
    const auto s16 = [&](int i) { return static_cast<std::int16_t>(file[44 + 2 * i] | (file[45 + 2 * i] << 8)); };
    EXPECT_EQ(s16(0), 32767);
    EXPECT_EQ(s16(1), -32768);
    EXPECT_EQ(s16(2), 32767);
    EXPECT_EQ(s16(4), -32768);
    EXPECT_EQ(s16(6), 0);  // NaN writes silence

    ASSERT_TRUE(Write(Path(), *wave, 48000, 2, 8));
    EXPECT_EQ(testsupport::ReadBytes(Path())[44 + 3], 128);  // the right sample of frame 1 is 0.0
}

TEST_F(WaveFileTest, HalfwayValuesRoundToEven) {
    // 2.5 and 3.5 steps of 16 bits, and -2.5.
    const auto wave = MakeWave({2.5f / 32768, 3.5f / 32768}, {-2.5f / 32768, 0.0f});
    ASSERT_TRUE(Write(Path(), *wave, 48000, 2, 16));
    const Bytes file = testsupport::ReadBytes(Path());
    const auto s16 = [&](int i) { return static_cast<std::int16_t>(file[44 + 2 * i] | (file[45 + 2 * i] << 8)); };
    // Rounding halves away from zero would give 3 and -3 here, and cutting the fraction off would
    // give 3 instead of 4 for the last value, so the three checks together allow only
    // round-to-even. Dividing by 32768, a power of two, keeps the inputs exact halves.
    EXPECT_EQ(s16(0), 2);
    EXPECT_EQ(s16(1), -2);
    EXPECT_EQ(s16(2), 4);
}

TEST_F(WaveFileTest, MonoFileGivesTheRightChannelTheLeftSamples) {
    Bytes samples;
    for (int v : {1000, -2000, 32767}) AppendLe(samples, static_cast<std::uint16_t>(v), 2);
    WaveFile f;
    const auto wave = ReadOk(WavBuilder().Fmt(1, 1, 44100, 16).Data(samples).Build(), f);
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->count, 3u);
    EXPECT_EQ(f.format.channels, 1);
    const float expected[] = {1000.0f / 32768, -2000.0f / 32768, 32767.0f / 32768};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(wave->left[i], expected[i]);
        EXPECT_EQ(wave->right[i], wave->left[i]);
    }
}

TEST_F(WaveFileTest, MonoWriteStoresTheLeftChannel) {
    // The right channel differs clearly from the left so that mixing would show: the average of
    // 0.5 and 0.9 is 0.7, not the 0.5 that gives 16384.
    const auto wave = MakeWave({0.5f, -0.25f}, {0.9f, 0.9f});
    ASSERT_TRUE(Write(Path(), *wave, 48000, 1, 16));
    Bytes samples;
    for (int v : {16384, -8192}) AppendLe(samples, static_cast<std::uint16_t>(v), 2);
    EXPECT_EQ(testsupport::ReadBytes(Path()), ExpectedFile(1, 1, 48000, 16, samples));
}

TEST_F(WaveFileTest, EightAndTwentyFourBitSamplesDecodeAsTheCoderSays) {
    // 8 bits: (v - 127.5) / 128 - 0.001; 24 bits sign-extended from bit 23, / 2^23.
    WaveFile f8;
    const auto w8 = ReadOk(WavBuilder().Fmt(1, 2, 48000, 8).Data({128, 0, 255, 64}).Build(), f8);
    ASSERT_NE(w8, nullptr);
    // (128 - 127.5) / 128 - 0.001 = 0.00390625 - 0.001. The byte written for silence therefore
    // does not decode to exactly zero.
    EXPECT_FLOAT_EQ(w8->left[0], 0.00290625f);
    EXPECT_FLOAT_EQ(w8->right[0], -0.99709375f);
    EXPECT_FLOAT_EQ(w8->left[1], (255 - 127.5f) / 128 - 0.001f);

    Bytes s24;
    // -1 is stored as three bytes of 0xFF. Without sign extension it would be read as 16777215 and
    // decode to almost 2.0 instead of a tiny negative value.
    for (int v : {-1, 8388607, -8388608, 1}) AppendLe(s24, static_cast<std::uint32_t>(v), 3);
    WaveFile f24;
    const auto w24 = ReadOk(WavBuilder().Fmt(1, 2, 48000, 24).Data(s24).Build(), f24);
    ASSERT_NE(w24, nullptr);
    EXPECT_FLOAT_EQ(w24->left[0], -1.0f / 8388608);
    EXPECT_FLOAT_EQ(w24->right[0], 8388607.0f / 8388608);
    EXPECT_FLOAT_EQ(w24->left[1], -1.0f);
    EXPECT_FLOAT_EQ(w24->right[1], 1.0f / 8388608);
}

TEST_F(WaveFileTest, OtherChunksAreSkippedAndTheLastOfEachKindWins) {
    Bytes samples;
    for (int v : {100, 200}) AppendLe(samples, static_cast<std::uint16_t>(v), 2);
    WaveFile f;
    // The first format record has 22050 Hz, a rate refused when it is the one in force, so a
    // record must not be judged until it is known to be the last. If the first data chunk were
    // used, the count would still be 1 (6 bytes hold one whole 4-byte frame); the sample values
    // are what tell the two apart.
    const auto wave = ReadOk(WavBuilder()
                                 .Fmt(1, 1, 22050, 16)  // replaced by the second record
                                 .Chunk("LIST", Bytes(26, 'x'))
                                 .Data({1, 2, 3, 4, 5, 6})
                                 .Fmt(1, 2, 48000, 16)
                                 .Data(samples)
                                 .Chunk("junk", Bytes(10, 0))
                                 .Build(),
                             f);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(f.format.sampleRate, 48000);
    ASSERT_EQ(wave->count, 1u);
    EXPECT_FLOAT_EQ(wave->left[0], 100.0f / 32768);
    EXPECT_FLOAT_EQ(wave->right[0], 200.0f / 32768);
}

TEST_F(WaveFileTest, OddSizedChunkIsFollowedByItsPadByte) {
    Bytes samples;
    for (int v : {-300, 300}) AppendLe(samples, static_cast<std::uint16_t>(v), 2);
    WaveFile f;
    // A chunk's size does not count its pad byte: after the 3 bytes of LIST the reader has to move
    // on by 4. Moving by 3 would start the next chunk header one byte early and miss the data
    // chunk.
    const auto wave = ReadOk(
        WavBuilder().Fmt(1, 2, 44100, 16).Chunk("LIST", Bytes(3, 'a')).Data(samples).Build(), f);
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->count, 1u);
    EXPECT_FLOAT_EQ(wave->left[0], -300.0f / 32768);
}

TEST_F(WaveFileTest, OnlyWholeFramesOfTheBytesPresentAreRead) {
    const Bytes ten(10, 0x11);  // 2.5 frames of 16-bit stereo
    // The frame count is the smaller of the declared size and the bytes present, divided by the
    // frame size and rounded down. 10 bytes / 4 gives 2; 40 bytes declared as 100 give 10; 60
    // bytes of 24-bit stereo declared as 12 give 12 / 6 = 2. No bytes at all still gives a wave,
    // with a count of 0.
    const struct {
        const char* what;
        Bytes file;
        std::uint32_t frames;
    } cases[] = {
        {"size not a multiple of the frame", WavBuilder().Fmt(1, 2, 48000, 16).Data(ten).Build(), 2},
        {"declared larger than present", WavBuilder().Fmt(1, 2, 48000, 16).Data(Bytes(40, 0), 100).Build(), 10},
        {"declared near 4 GB", WavBuilder().Fmt(1, 2, 48000, 16).Data(Bytes(40, 0), 0xFFFFFFF0u).Build(), 10},
        {"data chunk without bytes", WavBuilder().Fmt(1, 2, 48000, 16).Data({}, 0x7FFFFFFF).Build(), 0},
        {"declared smaller than present", WavBuilder().Fmt(1, 2, 48000, 24).Data(Bytes(60, 0), 12).Build(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WaveFile f;
        const auto wave = ReadOk(c.file, f);
        ASSERT_NE(wave, nullptr);
        EXPECT_EQ(wave->count, c.frames);
        EXPECT_EQ(f.frames, static_cast<std::int32_t>(c.frames));
    }
}

TEST_F(WaveFileTest, RefusedFilesNameTheirReason) {
    const Bytes frames(8, 0);
    WavBuilder noFmt;
    noFmt.Data(frames);
    WavBuilder noData;
    noData.Fmt(1, 2, 48000, 16);
    Bytes notRiff = WavBuilder().Fmt(1, 2, 48000, 16).Data(frames).Build();
    // Offset 3 is the last letter of RIFF and offset 8, in the other file, the first letter of
    // WAVE, so one wrong letter in either mark is enough for a refusal.
    notRiff[3] = 'X';
    Bytes notWave = WavBuilder().Fmt(1, 2, 48000, 16).Data(frames).Build();
    notWave[8] = 'A';
    const Bytes shortFmt = WavBuilder().Chunk("fmt ", Bytes(10, 1), 16, false).Build();
    const Bytes foreignTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x72};
    // Two kinds of damage are kept apart. A header or format record that ends in the middle is a
    // failed read; a file whose pieces are whole but which lacks a mark or a needed chunk is not a
    // wave file. An oversized LIST belongs to the second kind, because it swallows the data chunk
    // behind it.
    const struct {
        const char* what;
        Bytes file;
        int entry;
    } cases[] = {
        {"empty file", {}, kWavReadFailed},
        {"shorter than the RIFF header", Bytes{'R', 'I', 'F', 'F', 0, 0}, kWavReadFailed},
        {"truncated chunk header", WavBuilder().Fmt(1, 2, 48000, 16).Raw({'d', 'a', 't'}).Build(), kWavReadFailed},
        {"format record cut short", shortFmt, kWavReadFailed},
        {"not RIFF", notRiff, kWavNotWave},
        {"not WAVE", notWave, kWavNotWave},
        {"no format chunk", noFmt.Build(), kWavNotWave},
        {"no data chunk", noData.Build(), kWavNotWave},
        {"chunk size beyond the file hides the data",
         WavBuilder().Fmt(1, 2, 48000, 16).Chunk("LIST", Bytes(4, 0), 0xFFFFFFFFu).Data(frames).Build(), kWavNotWave},
        {"ADPCM tag", WavBuilder().Fmt(2, 2, 48000, 16).Data(frames).Build(), kWavBadFormatTag},
        {"extensible tag without its sub-format", WavBuilder().Fmt(0xFFFE, 2, 48000, 16).Data(frames).Build(),
         kWavBadFormatTag},
        {"extensible ADPCM", WavBuilder().Chunk("fmt ", testsupport::ExtensibleFmtBody(2, 2, 48000, 16, 16)).Data(frames).Build(),
         kWavBadFormatTag},
        {"extensible with a foreign GUID",
         WavBuilder().Chunk("fmt ", testsupport::ExtensibleFmtBody(1, 2, 48000, 16, 16, &foreignTail)).Data(frames).Build(),
         kWavBadFormatTag},
        {"extensible record cut short", WavBuilder().Chunk("fmt ", Bytes(20, 1), 40, false).Build(), kWavReadFailed},
        {"extensible 24-bit float",
         WavBuilder().Chunk("fmt ", testsupport::ExtensibleFmtBody(3, 2, 48000, 24, 24)).Data(frames).Build(), kWavBadBits},
        {"three channels", WavBuilder().Fmt(1, 3, 48000, 16).Data(frames).Build(), kWavBadChannels},
        {"no channels", WavBuilder().Fmt(1, 0, 48000, 16).Data(frames).Build(), kWavBadChannels},
        {"22050 Hz", WavBuilder().Fmt(1, 2, 22050, 16).Data(frames).Build(), kWavBadSampleRate},
        {"12 bits", WavBuilder().Fmt(1, 2, 48000, 12).Data(frames).Build(), kWavBadBits},
        {"64 bits", WavBuilder().Fmt(1, 2, 48000, 64).Data(frames).Build(), kWavBadBits},
        {"16-bit float", WavBuilder().Fmt(3, 2, 48000, 16).Data(frames).Build(), kWavBadBits},
        {"24-bit float", WavBuilder().Fmt(3, 2, 48000, 24).Data(frames).Build(), kWavBadBits},
        {"64-bit float", WavBuilder().Fmt(3, 2, 48000, 64).Data(frames).Build(), kWavBadBits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectReadFails(c.file, c.entry);
    }
}

TEST_F(WaveFileTest, EverySupportedRateIsAccepted) {
    // Every rate the program runs at, 176400 Hz included: it reads back what it writes.
    for (int rate : {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}) {
        WaveFile f;
        const auto wave = ReadOk(WavBuilder().Fmt(1, 2, rate, 16).Data(Bytes(4, 0)).Build(), f);
        ASSERT_NE(wave, nullptr) << rate;
        EXPECT_EQ(wave->sampleRate, static_cast<float>(rate));
    }
}

// Interleaved little-endian samples of `frames` frames, a different pattern for each width: a
// ramp through the whole code range with both extremes, so that every byte matters.
Bytes SampleBytes(int bits, bool isFloat, int channels, int frames) {
    Bytes b;
    for (int i = 0; i < frames * channels; ++i) {
        if (isFloat) {
            const float v = i % 7 == 0 ? 1.0f : static_cast<float>(std::sin(0.37 * i)) * 0.999f;
            AppendLe(b, std::bit_cast<std::uint32_t>(v), 4);
        } else {
            // At 32 bits the range is 2^32, which needs a 64-bit type. At 8 bits the first codes
            // are 255, then 2654435761 % 256 = 177, then 98.
            const std::uint64_t range = std::uint64_t{1} << bits;
            const std::uint64_t code = i % 5 == 0 ? range - 1 : (static_cast<std::uint64_t>(i) * 2654435761u) % range;
            AppendLe(b, code, bits / 8);
        }
    }
    return b;
}

TEST_F(WaveFileTest, ExtensibleFilesReadLikeTheirPlainTwins) {
    // Where validBits is smaller than bits, as with 20 in 24, the sample is still decoded by its
    // full stored width: the result must equal the plain twin's, and the code follows bits.
    const struct {
        int subTag;
        int bits;
        int validBits;
        int channels;
        int rate;
        int code;
    } cases[] = {
        {1, 8, 8, 2, 44100, 8},      {1, 16, 16, 2, 48000, 16},   {1, 16, 16, 1, 96000, 16},
        {1, 24, 24, 2, 96000, 24},   {1, 24, 20, 1, 176400, 24},  {1, 32, 32, 2, 192000, 32},
        {1, 32, 24, 2, 48000, 32},   {3, 32, 32, 2, 44100, 33},   {3, 32, 32, 1, 384000, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.subTag) + " " + std::to_string(c.bits) + "/" + std::to_string(c.validBits) +
                     " bits, " + std::to_string(c.channels) + " channels");
        // 101 is odd on purpose of coverage: mono at 24 bits then makes a data chunk of 303 bytes,
        // an odd size.
        const Bytes samples = SampleBytes(c.bits, c.subTag == 3, c.channels, 101);
        WaveFile plain;
        const auto twin = ReadOk(WavBuilder().Fmt(c.subTag, c.channels, c.rate, c.bits).Data(samples).Build(), plain);
        WaveFile extensible;
        const auto wave = ReadOk(WavBuilder()
                                     .Chunk("fmt ", testsupport::ExtensibleFmtBody(c.subTag, c.channels, c.rate,
                                                                                   c.bits, c.validBits))
                                     .Data(samples)
                                     .Build(),
                                 extensible);
        ASSERT_NE(twin, nullptr);
        ASSERT_NE(wave, nullptr);
        EXPECT_EQ(extensible.frames, 101);
        EXPECT_EQ(extensible.frames, plain.frames);
        EXPECT_EQ(extensible.formatCode, c.code);
        // The record holds the tag from the sub-format, 1 or 3, not the 0xFFFE that marks an
        // extensible record.
        EXPECT_EQ(extensible.record.formatTag, c.subTag);
        // The analysis format names the sample format by its code: 33 for float.
        EXPECT_EQ(extensible.format.formatCode, c.code);
        EXPECT_EQ(plain.format.formatCode, c.code);
        EXPECT_EQ(extensible.format.sampleRate, c.rate);
        EXPECT_EQ(extensible.format.channels, c.channels);
        EXPECT_EQ(extensible.format.bytesPerSample, c.bits / 8);
        EXPECT_EQ(wave->sampleRate, twin->sampleRate);
        for (int i = 0; i < 101; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(wave->left[i]), std::bit_cast<std::uint32_t>(twin->left[i])) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(wave->right[i]), std::bit_cast<std::uint32_t>(twin->right[i])) << i;
        }
        // The samples are really there: not all equal.
        EXPECT_NE(wave->left[1], wave->left[2]);
    }
}

TEST_F(WaveFileTest, MissingFilesAndFoldersCannotBeOpened) {
    // A folder is not a regular file: NotRegularFileTest covers it with the other readers.
    for (const std::string& path : {Path("missing.wav"), Path("missing/t.wav")}) {
        WaveFile f;
        EXPECT_EQ(f.Read(path.c_str()), nullptr);
        EXPECT_EQ(f.errorEntry, kWavCannotOpen);
        // The number is written out here, while the fixture derives its texts from the constants,
        // so this also fixes kWavCannotOpen at 291.
        EXPECT_STREQ(f.errorText, "wav message 291");
    }
}

TEST_F(WaveFileTest, ErrorTextIsTheLoadedEntryOrEmpty) {
    LanguageTexts[kWavCannotOpen] = nullptr;
    WaveFile f;
    EXPECT_EQ(f.Read(Path("missing.wav").c_str()), nullptr);
    EXPECT_EQ(f.errorEntry, kWavCannotOpen);
    // An entry that is not loaded gives an empty string, not a null pointer, so the text can be
    // used without a check.
    EXPECT_STREQ(f.errorText, "");
}

// Counts whatever the folder holds, names that start with a dot included, so a forgotten temporary
// file raises the number.
std::size_t FilesIn(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST_F(WaveFileTest, TargetIsReplacedOnlyByACompleteFile) {
    const Bytes original = {'o', 'l', 'd'};
    testsupport::WriteBytes(Path(), original);
    const auto wave = MakeWave({0.5f}, {0.5f});
    WaveFile f;
    ASSERT_TRUE(f.Create(Path().c_str(), 48000, 2, 16));
    ASSERT_TRUE(f.WriteFrames(wave.get()));
    EXPECT_EQ(testsupport::ReadBytes(Path()), original);  // untouched until Close
    ASSERT_TRUE(f.Close());
    // 44 bytes of header and one 16-bit stereo frame of 4 bytes. The abandoned file below has no
    // frames and would be 44 bytes long, so a size that stays at 48 shows that it never replaced
    // the target.
    EXPECT_EQ(testsupport::ReadBytes(Path()).size(), 48u);
    EXPECT_EQ(FilesIn(dir_.path()), 1u);  // no temporary file left

    {
        WaveFile abandoned;  // destroyed without Close
        ASSERT_TRUE(abandoned.Create(Path().c_str(), 48000, 2, 16));
    }
    EXPECT_EQ(testsupport::ReadBytes(Path()).size(), 48u);
    EXPECT_EQ(FilesIn(dir_.path()), 1u);
}

TEST_F(WaveFileTest, UncreatableFilesAreRefused) {
    const struct {
        std::string path;
        int entry;
    } cases[] = {{Path("no-such-folder/x.wav"), kWavCannotCreate}, {dir_.path().string(), kWavNotRegularTarget}};
    // A refused Create leaves the object without an open file, so the later steps must fail as
    // well instead of writing anywhere.
    for (const auto& [path, entry] : cases) {
        WaveFile f;
        EXPECT_FALSE(f.Create(path.c_str(), 48000, 2, 16));
        EXPECT_EQ(f.errorEntry, entry);
        EXPECT_STREQ(f.errorText, Text(entry));
        EXPECT_FALSE(f.WriteFrames(MakeWave({0.0f}, {0.0f}).get()));
        EXPECT_FALSE(f.Close());
    }
}

TEST_F(WaveFileTest, StepsWithoutAnOpenFileFail) {
    WaveFile f;
    const auto wave = MakeWave({0.0f}, {0.0f});
    EXPECT_FALSE(f.WriteFrames(wave.get()));
    EXPECT_FALSE(f.Close());
    // Close directly after Create succeeds: writing no frames is allowed. The second Close then
    // fails because the first one ended the file.
    ASSERT_TRUE(f.Create(Path().c_str(), 48000, 2, 16));
    ASSERT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());  // already closed
}

// Limits the size of files this process may write, for one scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Done before the limit is lowered, because the default action of SIGXFSZ ends the
        // process.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays, since a process without privileges
        // could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The reverse order of the constructor: the limit is lifted first, so the signal is still
        // ignored for as long as the low limit holds.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(WaveFileTest, FailedSampleWriteLeavesTheTargetAndNoPartialFile) {
    const Bytes original = {'k', 'e', 'e', 'p'};
    testsupport::WriteBytes(Path(), original);
    const auto wave = MakeWave(std::vector<float>(5000, 0.1f), std::vector<float>(5000, 0.2f));
    WaveFile f;
    {
        // 5000 frames need 20000 bytes, well past 4096, while the header fits, so Create succeeds
        // and WriteFrames is the step that fails. The scope ends before the checks because the
        // limit holds for any file this process writes.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(f.Create(Path().c_str(), 48000, 2, 16));
        EXPECT_FALSE(f.WriteFrames(wave.get()));
    }
    EXPECT_EQ(f.errorEntry, kWavWriteFailed);
    EXPECT_STREQ(f.errorText, "wav message 299");
    // After a failed write Close must not put the incomplete file in place of the target, which
    // the next two checks confirm.
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(testsupport::ReadBytes(Path()), original);
    EXPECT_EQ(FilesIn(dir_.path()), 1u);
}

}  // namespace
