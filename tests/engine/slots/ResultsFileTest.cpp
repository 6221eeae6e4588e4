// Results files: the bytes written for a slot, reading them back, every version of the format,
// and damaged, truncated and random files.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <bit>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "engine/slots/ResultsFile.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/noise/TestDataNoise.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds expected file contents by hand.
struct ByteBuilder {
    // The bytes so far. Each writer appends to them and returns the builder, so a file can be
    // written as one chain in the order of its fields.
    Bytes b;
    ByteBuilder& U8(std::uint8_t v) { b.push_back(v); return *this; }
    // The low byte goes first, and U32 keeps that order by writing its low half first: 48000 is
    // 0xBB80 and becomes 80 BB 00 00.
    ByteBuilder& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    ByteBuilder& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    // Writes the bit pattern of the float, not its rounded value: 1.25 is 0x3FA00000 and becomes
    // 00 00 A0 3F.
    ByteBuilder& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
    // A zero-padded text field of 50 bytes.
    ByteBuilder& Text50(const std::string& text)
    {
        // Longer text is cut at 50 bytes, and text of 50 bytes or more leaves no terminating zero
        // in the field.
        Bytes field(50, 0);
        std::memcpy(field.data(), text.data(), std::min<std::size_t>(text.size(), 50));
        b.insert(b.end(), field.begin(), field.end());
        return *this;
    }
    ByteBuilder& Append(const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); return *this; }
    // A block is its size in four bytes followed by its content; a result that is absent is
    // written by the tests as a bare U32(0).
    ByteBuilder& Block(const Bytes& block) { return U32(static_cast<std::uint32_t>(block.size())).Append(block); }
};

// Maps -200 to 100 dB onto 0 to 65000, rounded to the nearest code: -1 dB gives 199 * 65000 / 300
// = 43116.67, so 43117. One code is about 0.0046 dB. Adding 0.5 and truncating rounds correctly
// only for levels from -200 dB up.
std::uint16_t CurveCode(double db) { return static_cast<std::uint16_t>(std::trunc((db + 200) * 65000 / 300 + 0.5)); }
// The same scheme over -300 to 50 dB: -100 dB gives 200 * 65000 / 350 = 37142.86, so 37143.
std::uint16_t SpectrumCode(double db) { return static_cast<std::uint16_t>(std::trunc((db + 300) * 65000 / 350 + 0.5)); }

// ---- the two results of the slot and their blocks, worked out by hand ----

std::unique_ptr<TestDataFR> MakeFr()
{
    // Every value here is repeated by hand in FrBlock, so the two have to be changed together.
    auto r = std::make_unique<TestDataFR>();
    r->leftRange20k = {-1.0f, 0.5f};
    r->leftRangeBand = {-0.5f, 0.25f};
    r->rightRange20k = {-2.0f, 1.0f};
    r->rightRangeBand = {-0.25f, 0.125f};
    r->format = {48000, 24, 2, 3, 2};
    r->curves = std::make_unique<FRData>(2, 3, 48000.0f);
    const float freq[3] = {20.0f, 1000.0f, 20000.0f};
    const float left[3] = {-1.0f, 0.0f, 0.5f};
    const float right[3] = {1.0f, 0.0f, -2.0f};
    // Each array holds exactly the three points the FRData was made for, so sizeof copies 12 bytes
    // per row.
    std::memcpy(r->curves->freq, freq, sizeof freq);
    std::memcpy(r->curves->curves[0], left, sizeof left);
    std::memcpy(r->curves->curves[1], right, sizeof right);
    r->UpdateSummary();
    return r;
}

// The bytes expected for MakeFr: 8 floats (32 bytes), 7 words (28) and 9 codes of two bytes (18),
// 78 bytes in all. The damage and truncation tests rely on this layout.
Bytes FrBlock()
{
    ByteBuilder w;
    for (float v : {-1.0f, 0.5f, -0.5f, 0.25f, -2.0f, 1.0f, -0.25f, 0.125f})
        w.F32(v);
    // A zero word, the five fields of the format, then the number of points, which therefore lies
    // at offset 32 + 24 = 56.
    w.U32(0).U32(48000).U32(24).U32(2).U32(3).U32(2).U32(3);
    // Frequencies are stored as whole hertz in 16 bits, followed by the left curve and then the
    // right one.
    w.U16(20).U16(1000).U16(20000);
    w.U16(CurveCode(-1.0)).U16(CurveCode(0.0)).U16(CurveCode(0.5));
    w.U16(CurveCode(1.0)).U16(CurveCode(0.0)).U16(CurveCode(-2.0));
    return w.b;
}

// The result that ThdBlock spells out byte by byte; a value changed here has to change there too.
std::unique_ptr<TestDataTHD> MakeThd()
{
    auto r = std::make_unique<TestDataTHD>();
    r->thdPercent = {0.01f, 0.02f};
    r->thdNoisePercent = {0.03f, 0.04f};
    r->thdNoiseWeightedPercent = {0.05f, 0.06f};
    r->format = {48000, 24, 2, 3, 2};
    r->spectrum = std::make_unique<SpectrumData>(2, 8, 48000.0f);
    // An FFT of 8 points has 8 / 2 + 1 = 5 bins per channel.
    for (int k = 0; k < 5; ++k) {
        r->spectrum->rows[0][k] = -100.0f - static_cast<float>(k);
        r->spectrum->rows[1][k] = -120.0f + static_cast<float>(k);
    }
    r->UpdateSummary();
    return r;
}

// The bytes expected for MakeThd: 6 floats (24), 2 reserved words (8), 7 words (28) and 10
// spectrum codes (20), 80 bytes in all.
Bytes ThdBlock()
{
    ByteBuilder w;
    for (float v : {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f})
        w.F32(v);
    w.U32(0).U32(0);  // the two reserved words
    // The last word is the FFT size, 8, and not the number of bins; the five codes per channel
    // follow from it.
    w.U32(0).U32(48000).U32(24).U32(2).U32(3).U32(2).U32(8);
    for (int k = 0; k < 5; ++k)
        w.U16(SpectrumCode(-100.0 - k));
    for (int k = 0; k < 5; ++k)
        w.U16(SpectrumCode(-120.0 + k));
    return w.b;
}

// These are the values that AppendParams writes as bytes; tests that write with one compare with
// the other.
SlotParams Params()
{
    SlotParams p;
    p.polarity[0] = 1;
    p.polarity[1] = 0;
    p.levelChange[0] = -0.5f;
    p.levelChange[1] = 1.25f;
    p.normalizationGainDb = 3.0f;
    return p;
}

// Appends the run record that matches Params: the size word n, then at most n of its 16 bytes.
// With n = 12 the gain is left off; with n = 20 the word announces four bytes more than follow,
// and the caller has to add them if the record is to be complete.
ByteBuilder& AppendParams(ByteBuilder& w, std::uint32_t n = 16)
{
    ByteBuilder record;
    // Two polarity bytes and two zero bytes fill the first four, then come the left and right
    // level changes and the gain: 4 + 3 * 4 = 16.
    record.U8(1).U8(0).U8(0).U8(0).F32(-0.5f).F32(1.25f).F32(3.0f);
    w.U32(n);
    return w.Append(Bytes(record.b.begin(), record.b.begin() + std::min<std::uint32_t>(n, 16)));
}

// A result that records whether it was asked for a block.
class ProbeResult : public TestData {
public:
    void Show(CWnd*, bool, bool) override {}
    void ShowComparison(CWnd*, int, TestData**) override {}
    ImageSize SaveGraphPng(const char*) override { return {}; }
    ImageSize SaveComparisonPng(const char*, int, TestData**) override { return {}; }
    ResultBlob Serialize() override
    {
        ++serialized;
        // The blob carries no length of its own here, so the size is set in the same call that
        // makes it.
        size = 1;
        return ResultBlob(new std::uint8_t[1]{7});
    }
    bool Deserialize(const std::uint8_t*) override { return true; }
    void UpdateSummary() override {}
    int serialized = 0;
};

// The stream buffer iterators take every byte as it is, white space included. A file that cannot
// be opened gives an empty vector.
Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes)
{
    // The tests write the same path again and again, so the file is truncated first; otherwise a
    // shorter file would keep the tail of a longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ResultsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        // From here on messages are collected instead of shown, so the tests can compare them.
        captured.Install();
        ResetSavHeaderConfirmation();
    }
    void TearDown() override
    {
        // Every message is a warning with caption entry 302.
        captured.ExpectAll("E302", MB_ICONWARNING);
        // Some tests install a confirmation that refers to their own local variables; it has to be
        // gone before anything else could call it.
        ResetSavHeaderConfirmation();
        g_options.Reset();
    }

    // Puts the two results at indices 0 and 3, their places in the file, and leaves the rest null.
    // The slot holds plain pointers, so the results have to outlive it; either may be null.
    std::array<TestData*, kResultCount> Slot(TestDataFR* fr, TestDataTHD* thd)
    {
        std::array<TestData*, kResultCount> slot{};
        slot[0] = fr;
        slot[3] = thd;
        return slot;
    }

    testsupport::TempDir dir;
    testsupport::CapturedMessages captured;
};

// ---- writing ----

TEST_F(ResultsFileTest, SlotIsWrittenByteForByte)
{
    const auto fr = MakeFr();
    const auto thd = MakeThd();
    ProbeResult impulse;
    auto slot = Slot(fr.get(), thd.get());
    slot[9] = &impulse;  // the impulse response is never stored
    SavHeader header("Card 1");
    header.SetConditions("16-bit, 44 kHz");
    header.SetComments("first try");
    const std::string path = dir.file("slot.sav");
    ASSERT_EQ(WriteSavFile(path.c_str(), header, slot, Params()), 1);

    ByteBuilder w;
    w.U8(0xF9).Text50("Card 1").Text50("16-bit, 44 kHz").Text50("first try");
    // Nine blocks are written whatever the slot holds: frequency response, two empty ones, THD,
    // then five empty ones. The tenth entry has no block.
    w.Block(FrBlock()).U32(0).U32(0).Block(ThdBlock());
    for (int i = 4; i < 9; ++i)
        w.U32(0);
    AppendParams(w);
    EXPECT_EQ(ReadAll(path), w.b);
    // Not even asking for the block matters here: a result serialized and then dropped would leave
    // the same file.
    EXPECT_EQ(impulse.serialized, 0);
    EXPECT_TRUE(captured.Texts().empty());
}

TEST_F(ResultsFileTest, SlotWithOnlyThdHasEightEmptyBlocks)
{
    const auto thd = MakeThd();
    const std::string path = dir.file("thd.sav");
    ASSERT_EQ(WriteSavFile(path.c_str(), SavHeader("X"), Slot(nullptr, thd.get()), SlotParams{}), 1);
    ByteBuilder w;
    // A header given only a device name has this default text as its conditions and an empty
    // comment.
    w.U8(0xF9).Text50("X").Text50("Line-Out - Line-In external loopback").Text50("");
    w.U32(0).U32(0).U32(0).Block(ThdBlock()).U32(0).U32(0).U32(0).U32(0).U32(0);
    // Default SlotParams are written as a full record of 16 zero bytes, not as a record of size 0.
    w.U32(16).Append(Bytes(16, 0));
    EXPECT_EQ(ReadAll(path), w.b);
}

TEST_F(ResultsFileTest, HeaderTextsAreCutTo49BytesOnWholeCharacters)
{
    const std::string sixty(60, 'd');
    SavHeader header(sixty.c_str());
    // One of the 50 bytes of the field is kept for the terminating zero, which leaves 49 for text.
    EXPECT_EQ(std::string(header.device), std::string(49, 'd'));
    EXPECT_EQ(header.version, 0xF9);
    EXPECT_STREQ(header.conditions, "Line-Out - Line-In external loopback");
    EXPECT_STREQ(header.comments, "");
    std::string cyrillic;
    for (int i = 0; i < 30; ++i)
        cyrillic += "\xD0\x96";  // two bytes each
    header.SetComments(cyrillic.c_str());
    // Each letter takes two bytes, so 24 letters fill 48 bytes; the 49th byte would hold half a
    // letter and is left out.
    EXPECT_EQ(std::string(header.comments), cyrillic.substr(0, 48));
}

TEST_F(ResultsFileTest, WriteAndReadBack)
{
    const auto fr = MakeFr();
    const auto thd = MakeThd();
    const std::string path = dir.file("round.sav");
    ASSERT_EQ(WriteSavFile(path.c_str(), SavHeader("Карта 2"), Slot(fr.get(), thd.get()), Params()), 1);

    ResultArray results;
    SlotParams params;
    ASSERT_TRUE(ReadSavFile(path.c_str(), results, params, false));
    EXPECT_TRUE(captured.Texts().empty());
    // Index 0 is the frequency response and index 3 the THD result; the other entries have to stay
    // null.
    for (int i = 0; i < kResultCount; ++i)
        EXPECT_EQ(results[i] != nullptr, i == 0 || i == 3) << i;
    const auto* readFr = dynamic_cast<const TestDataFR*>(results[0].get());
    const auto* readThd = dynamic_cast<const TestDataTHD*>(results[3].get());
    ASSERT_NE(readFr, nullptr);
    ASSERT_NE(readThd, nullptr);
    EXPECT_STREQ(readFr->name, "Карта 2");
    EXPECT_STREQ(readThd->name, "Карта 2");
    EXPECT_STREQ(readFr->summary, fr->summary);
    EXPECT_STREQ(readThd->summary, thd->summary);
    EXPECT_EQ(readFr->rating, fr->rating);
    // The size after reading is that of the block in the file, 78 bytes.
    EXPECT_EQ(readFr->size, static_cast<std::int32_t>(FrBlock().size()));
    EXPECT_EQ(readFr->leftRangeBand, fr->leftRangeBand);
    // Curve levels come back from 16-bit codes about 0.0046 dB apart, so they may be off by half
    // of that, some 0.0023 dB. The figures are stored as whole floats and are compared exactly.
    EXPECT_NEAR(readFr->curves->curves[1][2], -2.0f, 0.003f);
    EXPECT_EQ(readThd->thdNoisePercent, thd->thdNoisePercent);
    EXPECT_EQ(readThd->format.sampleRate, 48000);
    EXPECT_EQ(params.polarity[0], 1);
    EXPECT_EQ(params.levelChange[1], 1.25f);
    EXPECT_EQ(params.normalizationGainDb, 3.0f);
}

// Makes the file-size limit small for the life of the object, so that writes beyond it fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with
        // an error the code under test can handle. It is ignored before the limit is lowered, and
        // the destructor undoes the two in reverse.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(ResultsFileTest, FailedWriteReportsAndKeepsTheEarlierFile)
{
    const auto fr = MakeFr();
    const auto thd = MakeThd();
    const std::string path = dir.file("keep.sav");
    const Bytes earlier = {1, 2, 3, 4, 5};
    const struct {
        rlim_t limit;
        // The header takes 1 + 3 * 50 = 151 bytes, so a limit of 100 fails inside it. The
        // frequency response ends at 233, the THD block at 325 and the record at 365, so 200, 300
        // and 350 fail in the first block, the second and the record.
        const char* message;
    } cases[] = {{100, "E349"}, {200, "E350"}, {300, "E350"}, {350, "E350"}};
    for (const auto& c : cases) {
        WriteAll(path, earlier);
        captured.Clear();
        // Starts at a value the test does not expect, so that the 0 checked below has to come from
        // the call.
        int written = -1;
        {
            // The limit lasts only for this inner block, so the checks and the next case's
            // WriteAll run with the normal one.
            FileSizeLimit limit(c.limit);
            written = WriteSavFile(path.c_str(), SavHeader("Card"), Slot(fr.get(), thd.get()), Params());
        }
        EXPECT_EQ(written, 0) << c.limit;
        EXPECT_EQ(captured.Texts(), std::vector<std::string>{c.message}) << c.limit;
        EXPECT_EQ(ReadAll(path), earlier) << c.limit;
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()), 1) << c.limit;
    }
    captured.Clear();
    // A folder that does not exist gives a message of its own, unlike a write that fails part way.
    EXPECT_EQ(WriteSavFile(dir.file("no/such/folder.sav").c_str(), SavHeader("Card"), Slot(fr.get(), nullptr), Params()), 0);
    EXPECT_EQ(captured.Texts(), std::vector<std::string>{"E298"});
}

// ---- the versions of the format ----

Bytes Garbage(std::size_t n)
{
    // The pattern is the same in every run: 11, 48, 85 and so on, wrapping at 256.
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(37 * i + 11);
    return b;
}

TEST_F(ResultsFileTest, EveryVersionIsReadWithItsBlockCountAndRecord)
{
    const struct {
        std::uint8_t version;
        int blocks;
        bool record;
    } cases[] = {
        {'C', 4, false}, {0x00, 4, false}, {0xEF, 4, false}, {0xF0, 9, true}, {0xF5, 9, true},
        {0xF9, 9, true}, {0xFA, 7, true}, {0xFB, 7, false}, {0xFF, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        ByteBuilder w;
        // Below 0xF0 the first byte is already the device name, so the header is 150 bytes instead
        // of 151.
        if (c.version < 0xF0) {
            // No version byte: the device name starts the file.
            std::string device = "Old card";
            // The case's byte replaces the O: 'C' gives "Cld card", and 0 ends the name at once,
            // so an empty one is expected.
            device[0] = static_cast<char>(c.version);
            w.Text50(device).Text50("cond").Text50("comm");
        } else {
            w.U8(c.version).Text50("New card").Text50("cond").Text50("comm");
        }
        for (int i = 0; i < c.blocks; ++i) {
            if (i == 0)
                w.Block(FrBlock());
            else if (i == 3)
                w.Block(ThdBlock());
            else if (i == 1 || i == 6)
                w.Block(Garbage(23));  // classes this program does not have: passed over
            else
                w.U32(0);
        }
        if (c.record)
            AppendParams(w);
        else
            w.U32(16).Append(Bytes(16, 0xEE));  // not a record: never read
        const std::string path = dir.file("v.sac");
        WriteAll(path, w.b);

        ResultArray results;
        SlotParams params;
        // A value no file here contains: it is still there afterwards only if no record was read.
        params.normalizationGainDb = -7.0f;  // the caller's value
        std::string texts;
        // Keeps the texts as the user would see them and answers yes, so that reading goes on.
        SetSavHeaderConfirmation([&](const SavHeaderTexts& t) {
            texts = t.device + "|" + t.conditions + "|" + t.comments;
            return true;
        });
        ASSERT_TRUE(ReadSavFile(path.c_str(), results, params, true));
        EXPECT_TRUE(captured.Texts().empty());
        // A first byte of 0xEF makes the device name Windows-1251 text: "п" in Cyrillic.
        std::string device = "New card";
        if (c.version == 'C')
            device = "Cld card";
        else if (c.version == 0xEF)
            device = "\xD0\xBFld card";
        else if (c.version == 0)
            device = "";
        EXPECT_EQ(texts, device + "|cond|comm");
        ASSERT_NE(results[0], nullptr);
        ASSERT_NE(results[3], nullptr);
        EXPECT_EQ(std::string(results[3]->name), device);
        // The garbage blocks at 1 and 6 leave null entries and no message, and the THD block after
        // the first is still found, so a block is skipped by its size word.
        for (int i : {1, 2, 4, 5, 6, 7, 8, 9})
            EXPECT_EQ(results[i], nullptr) << i;
        EXPECT_EQ(params.normalizationGainDb, c.record ? 3.0f : -7.0f);
        EXPECT_EQ(params.polarity[0], c.record ? 1 : 0);
    }
}

// A record longer than the 16 bytes read is passed over when it is all there; a record whose size
// word runs past the end of the file (cut short, or a size word of FF FF FF FF) is damage: the
// file is refused once and the run record stays as it was.
TEST_F(ResultsFileTest, ShortRecordLeavesTheRestZeroAndLongRecordLeavesItAlone)
{
    const struct {
        // The size word of the record, which need not agree with the bytes that follow it.
        std::uint32_t n;
        bool complete;
        bool ok;
        float gain;
        float levelRight;
        std::size_t extra = 0;  // bytes after the 16 of the record
    } cases[] = {
        {12, true, true, 0.0f, 1.25f},
        {4, true, true, 0.0f, 0.0f},
        {0, true, true, 0.0f, 0.0f},
        {20, true, true, -7.0f, 9.0f, 4},
        {20, true, false, -7.0f, 9.0f},
        {0xFFFFFFFFu, true, false, -7.0f, 9.0f},
        {16, false, false, -7.0f, 9.0f},
    };
    for (const auto& c : cases) {
        ByteBuilder w;
        w.U8(0xF9).Text50("d").Text50("c").Text50("m");
        for (int i = 0; i < 9; ++i)
            w.U32(0);
        AppendParams(w, c.n);
        // Only the case with extra = 4 gets all the 20 bytes its size word announces; the other
        // two oversized records run past the end of the file.
        w.b.resize(w.b.size() + c.extra, 0);
        // Drops the last three bytes, which leaves 13 of the 16 announced.
        if (!c.complete)
            w.b.erase(w.b.end() - 3, w.b.end());
        const std::string path = dir.file("r.sav");
        WriteAll(path, w.b);
        ResultArray results;
        SlotParams params;
        // The two starting values tell the outcomes apart: a record that was read gives 1.25 for
        // the right level, one too short to reach it gives 0, and one not taken over leaves 9 and
        // -7.
        params.normalizationGainDb = -7.0f;
        params.levelChange[1] = 9.0f;
        captured.Clear();
        EXPECT_EQ(ReadSavFile(path.c_str(), results, params, false), c.ok) << c.n;
        EXPECT_EQ(captured.Texts().empty(), c.ok) << c.n;
        if (!c.ok) {
            EXPECT_EQ(captured.Texts(), std::vector<std::string>{"E344"});
        }
        EXPECT_EQ(params.normalizationGainDb, c.gain) << c.n;
        EXPECT_EQ(params.levelChange[1], c.levelRight) << c.n;
        // Twelve bytes cover the polarity flags and both level changes, so these are read while
        // the gain, the last four bytes, becomes 0.
        if (c.n == 12) {
            EXPECT_EQ(params.polarity[0], 1);
            EXPECT_EQ(params.levelChange[0], -0.5f);
        }
    }
}

TEST_F(ResultsFileTest, LongHeaderTextsAreCutAndOldTextsAreConverted)
{
    ByteBuilder w;
    // 50 letters with no terminator, then Windows-1251 text ("Тест" in Cyrillic).
    w.U8(0xF9).Append(Bytes(50, 'x')).Text50("\xD2\xE5\xF1\xF2").Text50("");
    for (int i = 0; i < 9; ++i)
        w.U32(0);
    AppendParams(w);
    const std::string path = dir.file("t.sav");
    WriteAll(path, w.b);
    SavHeaderTexts seen;
    // Keeps a copy of the texts and then declines, which makes ReadSavFile return false without a
    // message, as the user's own choice is no error.
    SetSavHeaderConfirmation([&](const SavHeaderTexts& t) {
        seen = t;
        return false;  // declined: nothing is read
    });
    ResultArray results;
    SlotParams params;
    params.normalizationGainDb = -7.0f;
    EXPECT_FALSE(ReadSavFile(path.c_str(), results, params, true));
    // The field is full and has no terminator, so the reader has to stop by itself, at 49 bytes.
    EXPECT_EQ(seen.device, std::string(49, 'x'));
    EXPECT_EQ(seen.conditions, "Тест");
    EXPECT_EQ(params.normalizationGainDb, -7.0f);
    EXPECT_TRUE(captured.Texts().empty());

    // With confirmation asked for and no one to ask, nothing is read either.
    ResetSavHeaderConfirmation();
    EXPECT_FALSE(ReadSavFile(path.c_str(), results, params, true));
}

// ---- damaged files ----

TEST_F(ResultsFileTest, DamagedFilesAreRefusedWithTheirMessage)
{
    const auto header = [] {
        ByteBuilder w;
        w.U8(0xF9).Text50("d").Text50("c").Text50("m");
        return w;
    };
    ByteBuilder huge = header();
    // One byte above the largest block allowed. All the bytes are there, so the size alone is the
    // reason for the refusal.
    huge.Block(FrBlock()).U32(589825).Append(Bytes(589825, 0));
    ByteBuilder beyond = header();
    // The size word announces 1000 bytes and 999 follow.
    beyond.Block(FrBlock()).U32(1000).Append(Bytes(999, 0));
    ByteBuilder cutWord = header();
    // Two of the four bytes of a size word, then the end of the file.
    cutWord.Block(FrBlock()).U8(4).U8(0);
    Bytes tooMany = FrBlock();
    // Bytes 56 and 57 are the low half of the number of points: 0x012D is 301. The block keeps its
    // 78 bytes, although 301 points would need 60 + 301 * 6 = 1866.
    tooMany[56] = 0x2D;  // N = 301
    tooMany[57] = 0x01;
    ByteBuilder refused = header();
    refused.Block(tooMany).U32(0).U32(0).Block(ThdBlock());
    for (int i = 4; i < 9; ++i)
        refused.U32(0);
    AppendParams(refused);

    const struct {
        const char* name;
        Bytes file;
        // A block that its class refuses does not fail the file: that case expects success, no
        // message and a null entry.
        bool ok;
        const char* message;
        bool frRead;
    } cases[] = {
        {"block above 589824 bytes", huge.b, false, "E344", false},
        {"block beyond the end", beyond.b, false, "E344", false},
        {"size word cut short", cutWord.b, false, "E344", false},
        {"block refused by its class", refused.b, true, nullptr, false},
        {"empty file", {}, false, "E344", false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.sav");
        WriteAll(path, c.file);
        ResultArray results;
        SlotParams params;
        captured.Clear();
        EXPECT_EQ(ReadSavFile(path.c_str(), results, params, false), c.ok) << c.name;
        const std::vector<std::string> expected =
            c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(captured.Texts(), expected) << c.name;
        // Results read before a failure are not kept.
        EXPECT_EQ(results[0] != nullptr, c.frRead) << c.name;
    }
    ResultArray results;
    SlotParams params;
    captured.Clear();
    EXPECT_FALSE(ReadSavFile(dir.file("missing.sav").c_str(), results, params, false));
    // The path of a folder exists but is no file to read, and has a message different from the one
    // for a missing file.
    EXPECT_FALSE(ReadSavFile(dir.path().c_str(), results, params, false));
    EXPECT_EQ(captured.Texts(), (std::vector<std::string>{"E291", "E523"}));
}

TEST_F(ResultsFileTest, EveryTruncationAndRandomFileIsHandledCleanly)
{
    const auto fr = MakeFr();
    const auto thd = MakeThd();
    const std::string good = dir.file("good.sav");
    ASSERT_EQ(WriteSavFile(good.c_str(), SavHeader("d"), Slot(fr.get(), thd.get()), Params()), 1);
    const Bytes whole = ReadAll(good);
    const std::string path = dir.file("cut.sav");
    // Covers every length from 0 to one byte short of the whole file. The return value is not
    // looked at here, only that no result comes from an incomplete block.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        WriteAll(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
        ResultArray results;
        SlotParams params;
        ReadSavFile(path.c_str(), results, params, false);
        // A block is never read from fewer bytes than it announces.
        if (n < 151 + 4 + FrBlock().size()) {
            // The header is 151 bytes, so the first block is complete from 151 + 4 + 78 = 233
            // bytes on.
            EXPECT_EQ(results[0], nullptr) << n;
        }
        if (n < 151 + 4 + FrBlock().size() + 8 + 4 + ThdBlock().size()) {
            // After it come two empty blocks (8 bytes), a size word and the 80 bytes of THD, so
            // this one is complete from 325 bytes on.
            EXPECT_EQ(results[3], nullptr) << n;
        }
    }
    // A fixed seed gives the same 300 files in every run, so a failure can be repeated. They are 0
    // to 1999 bytes long.
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        Bytes b(rng() % 2000);
        for (auto& v : b)
            v = static_cast<std::uint8_t>(rng());
        WriteAll(path, b);
        ResultArray results;
        SlotParams params;
        // Nothing is expected of the outcome: the reader has to return for any content.
        ReadSavFile(path.c_str(), results, params, false);
    }
}

// ---- files cut short ----

std::unique_ptr<SpectrumData> SmallSpectrum()
{
    auto rows = std::make_unique<SpectrumData>(2, 8, 48000.0f);
    // Takes the number of bins from the object, so the loop follows the FFT size given above.
    for (int k = 0; k < rows->binCount; ++k) {
        rows->rows[0][k] = -100.0f - static_cast<float>(k);
        rows->rows[1][k] = -110.0f + static_cast<float>(k);
    }
    return rows;
}

std::unique_ptr<FRData> SmallCurves()
{
    auto c = std::make_unique<FRData>(2, 3, 48000.0f);
    const float freq[3] = {20.0f, 1000.0f, 20000.0f};
    for (int i = 0; i < 3; ++i) {
        c->freq[i] = freq[i];
        c->curves[0][i] = -1.0f + static_cast<float>(i);
        c->curves[1][i] = -0.5f * static_cast<float>(i);
    }
    return c;
}

// A small result of the class of TestId row + 1.
std::unique_ptr<TestData> SmallResult(int row)
{
    const AudioFormat format{48000, 24, 2, 3, 2};
    std::unique_ptr<TestData> r;
    // The rows follow the order of the blocks in the file; default stands for row 8, the last one
    // stored.
    switch (row) {
    case 0: r = MakeFr(); break;
    case 1: { auto n = std::make_unique<TestDataNoise>(); n->spectrum = SmallSpectrum(); r = std::move(n); break; }
    case 2: { auto d = std::make_unique<TestDataDR>(); d->SetSpectrum(SmallSpectrum()); r = std::move(d); break; }
    case 3: r = MakeThd(); break;
    case 4: { auto m = std::make_unique<TestDataIMD>(); m->spectrum = SmallSpectrum(); r = std::move(m); break; }
    case 5: { auto c = std::make_unique<TestDataCT>(); c->SetCurves(SmallCurves()); r = std::move(c); break; }
    case 6: { auto c = std::make_unique<TestDataImdSwept>(); c->SetCurves(SmallCurves()); r = std::move(c); break; }
    case 7: { auto c = std::make_unique<TestDataFRS>(); c->curves = SmallCurves(); r = std::move(c); break; }
    default: { auto c = std::make_unique<TestDataThdAc>(); c->curves = SmallCurves(); r = std::move(c); break; }
    }
    // Set after the switch, so all nine classes share one format, and before UpdateSummary, which
    // then works on the finished result.
    r->format = format;
    r->UpdateSummary();
    return r;
}

TEST_F(ResultsFileTest, FileCutShortIsRefusedOnceAndKeepsNothing)
{
    // One file per result class, and one with all of them; each cut at every byte.
    std::vector<std::unique_ptr<TestData>> owned;
    // These slots hold plain pointers into the results in owned. The pointers stay valid while
    // that vector grows, because only the unique_ptrs move and not the results.
    std::vector<std::array<TestData*, kResultCount>> slots;
    std::array<TestData*, kResultCount> every{};
    for (int row = 0; row < 9; ++row) {
        owned.push_back(SmallResult(row));
        std::array<TestData*, kResultCount> one{};
        one[static_cast<std::size_t>(row)] = owned.back().get();
        every[static_cast<std::size_t>(row)] = owned.back().get();
        slots.push_back(one);
    }
    slots.push_back(every);
    for (const auto& slot : slots) {
        const std::string good = dir.file("good.sav");
        ASSERT_EQ(WriteSavFile(good.c_str(), SavHeader("d"), slot, Params()), 1);
        const Bytes whole = ReadAll(good);
        // Where the blocks end: the file less its 20-byte run record.
        const std::size_t blocksEnd = whole.size() - 20;
        // The file of every class is read under both names.
        const bool both = &slot == &slots.back();
        for (const char* name : {"cut.sav", "cut.sac"}) {
            if (!both && std::string(name) == "cut.sac")
                continue;
            const std::string path = dir.file(name);
            // Goes up to and including the full size, so the uncut file is tested as well.
            for (std::size_t n = 0; n <= whole.size(); ++n) {
                SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(n));
                WriteAll(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
                int asked = 0;
                // Counts how often the user is asked and always answers yes, so a refusal can only
                // come from the file.
                SetSavHeaderConfirmation([&](const SavHeaderTexts&) { return ++asked > 0; });
                ResultArray results;
                SlotParams params;
                params.normalizationGainDb = -7.0f;
                captured.Clear();
                const bool ok = ReadSavFile(path.c_str(), results, params, true);
                // Whole, or whole but for the run record (as written by versions without one).
                const bool complete = n == whole.size() || n == blocksEnd;
                ASSERT_EQ(ok, complete);
                // A cut file is refused without asking, so the reader has to go through the whole
                // file before it puts the header to the user.
                EXPECT_EQ(asked, complete ? 1 : 0);
                for (std::size_t i = 0; i < results.size(); ++i)
                    EXPECT_EQ(results[i] != nullptr, complete && slot[i] != nullptr) << i;
                // A file that ends right after its blocks is accepted but has no record, so the
                // caller's gain stays.
                EXPECT_EQ(params.normalizationGainDb, n == whole.size() ? 3.0f : -7.0f);
                EXPECT_EQ(captured.Texts(), complete ? std::vector<std::string>{} : std::vector<std::string>{"E344"});
            }
        }
    }
}

TEST_F(ResultsFileTest, OlderVersionsCutShortAreRefusedAndWholeOnesRead)
{
    // Version byte below 0xF0: four blocks, no record; 0xFB: seven blocks, no record.
    for (const std::uint8_t version : {std::uint8_t{'C'}, std::uint8_t{0xFB}}) {
        ByteBuilder w;
        // The C of "Card" is itself the first byte below 0xF0, so no version byte is written.
        if (version == 'C')
            w.Text50("Card").Text50("cond").Text50("comm");
        else
            w.U8(version).Text50("Card").Text50("cond").Text50("comm");
        const int blocks = version == 'C' ? 4 : 7;
        for (int i = 0; i < blocks; ++i) {
            // Index 3 is among the blocks of both versions, so one THD result serves for the two.
            if (i == 3)
                w.Block(ThdBlock());
            else
                w.U32(0);
        }
        const std::string path = dir.file("old.sav");
        for (std::size_t n = 0; n <= w.b.size(); ++n) {
            SCOPED_TRACE(std::to_string(version) + " cut at " + std::to_string(n));
            WriteAll(path, Bytes(w.b.begin(), w.b.begin() + static_cast<std::ptrdiff_t>(n)));
            ResultArray results;
            SlotParams params;
            captured.Clear();
            const bool ok = ReadSavFile(path.c_str(), results, params, false);
            // With no record in these versions, only the full length is complete: 150 + 3 * 4 + 84
            // = 246 bytes for the older one and 151 + 6 * 4 + 84 = 259 for the other.
            ASSERT_EQ(ok, n == w.b.size());
            EXPECT_EQ(results[3] != nullptr, ok);
            // A refused file gives exactly one message, a whole one none.
            EXPECT_EQ(captured.Texts().size(), ok ? 0u : 1u);
        }
    }
}

}  // namespace
