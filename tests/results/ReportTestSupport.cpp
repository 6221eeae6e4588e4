/*
 * Produces measured results for report tests and reads the written reports back. MeasureTests
 * picks a measurer for each test id from a table, and Measure runs that test through the impaired
 * device and puts its result in the row for id minus one. FillSlot then hands those rows to a
 * result slot as plain pointers, while the ResultArray stays the owner. The reading half works on
 * text and bytes alone: Tables and Images match patterns in the HTML, and PngSize checks the fixed
 * start of a PNG.
 */
#include "tests/results/ReportTestSupport.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "engine/measurements/crosstalk/TestCT.h"
#include "engine/measurements/dr/TestDR.h"
#include "engine/measurements/fr/TestFR.h"
#include "engine/measurements/imd/TestIMD.h"
#include "engine/measurements/impulse/TestMLS.h"
#include "engine/measurements/noise/TestNoise.h"
#include "engine/measurements/swept-imd/TestImdSwept.h"
#include "engine/measurements/swept-sine/TestFRS.h"
#include "engine/measurements/thd-tones/TestThdAc.h"
#include "engine/measurements/thd/TestTHD.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/impulse/TestDataMLS.h"
#include "engine/measurements/noise/TestDataNoise.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "tests/engine/measurements/DeviceRun.h"

namespace reporttest {

testsupport::DeviceImpairment Device(int rate, double harmonic, double noise, double leak, double peakDb)
{
    testsupport::DeviceImpairment d;
    for (testsupport::ChannelImpairment* ch : {&d.left, &d.right}) {
        ch->polynomial = {harmonic};
        ch->noiseRms = noise;
        ch->crosstalkFromOther = leak;
        // A peak of 0 dB leaves the filter list as it was constructed, so the channel gets no
        // filter stage from here.
        if (peakDb != 0.0)
            ch->filters = {testsupport::Biquad::Peaking(1000.0, peakDb, 1.0, rate)};
    }
    return d;
}


namespace {

// One instance per test class gives every measurer the same signature, so they can sit in one
// table of function pointers.
template <class Test, class Result>
void Measure(ResultArray& results, int row, int rate, int formatCode, const testsupport::DeviceImpairment& device)
{
    Test test;
    // Must be set before the run, so that dither noise is not added to the noise the device is
    // told to make.
    test.dither = false;
    std::unique_ptr<Result> r = testsupport::RunThroughDevice<Result>(test, rate, formatCode, device);
    // A run without a result gives null: the summary is skipped, but the null is still stored in
    // the row.
    if (r)
        r->UpdateSummary();
    results[static_cast<std::size_t>(row)] = std::move(r);
}

}  // namespace

ResultArray MeasureTests(int rate, const testsupport::DeviceImpairment& device, std::initializer_list<int> tests)
{
    return MeasureTests(rate, 24, device, tests);
}

ResultArray MeasureTests(int rate, int formatCode, const testsupport::DeviceImpairment& device,
                         std::initializer_list<int> tests)
{
    using Measurer = void (*)(ResultArray&, int, int, int, const testsupport::DeviceImpairment&);
    // Indexed by test id minus one, so the order of entries must follow the ids: id 3 uses entry
    // 2, the DR pair. Ids must lie in 1 to kResultCount, as the index is not checked.
    static const Measurer kMeasurers[kResultCount] = {
        Measure<CTestFR, TestDataFR>,         Measure<CTestNoise, TestDataNoise>,
        Measure<CTestDR, TestDataDR>,         Measure<CTestTHD, TestDataTHD>,
        Measure<CTestIMD, TestDataIMD>,       Measure<CTestCT, TestDataCT>,
        Measure<CTestImdSwept, TestDataImdSwept>, Measure<CTestFRS, TestDataFRS>,
        Measure<CTestThdAc, TestDataThdAc>,   Measure<CTestMLS, TestDataMLS>,
    };
    // Rows of tests not asked for stay null. An id given twice is measured twice, and the later
    // result replaces the earlier.
    ResultArray results;
    for (const int test : tests)
        kMeasurers[test - 1](results, test - 1, rate, formatCode, device);
    return results;
}

ResultArray MeasureEveryTest(int rate, const testsupport::DeviceImpairment& device)
{
    return MeasureTests(rate, device, {kTestFR, kTestNoise, kTestDR, kTestTHD, kTestIMD, kTestCT, kTestImdSwept,
                                       kTestFRS, kTestThdAc, kTestMLS});
}

void FillSlot(ResultSlot& slot, const ResultArray& results, const std::string& name, const SlotParams& params)
{
    // Borrowed pointers, null where a row is empty; results must outlive the Store call.
    ResultPointers p{};
    for (std::size_t i = 0; i < results.size(); ++i)
        p[i] = results[i].get();
    slot.Store(p, params, false);
    // The name is set before NameResults, which passes it on to the results.
    slot.name = name;
    slot.NameResults();
    slot.RefreshSamplingMode();
}

void FillSlot(ResultSlot& slot, const ResultArray& results, std::initializer_list<int> tests, const std::string& name)
{
    // Starts as all nulls, so tests not listed reach the slot as missing even when results holds
    // them.
    ResultPointers p{};
    for (const int test : tests)
        p[static_cast<std::size_t>(test - 1)] = results[static_cast<std::size_t>(test - 1)].get();
    slot.Store(p, SlotParams{}, false);
    slot.name = name;
    slot.NameResults();
    slot.RefreshSamplingMode();
}

std::string InnerText(const std::string& html)
{
    // Tags vanish without a space in their place: "a<br>b" becomes "ab".
    static const std::regex tag("<[^>]*>");
    return std::regex_replace(html, tag, "");
}

std::vector<Table> Tables(const std::string& html)
{
    // [\s\S] also matches line breaks, which a dot would not. The lazy *? stops at the first
    // closing tag, so neighbouring tables stay apart, but a nested table would end its outer one
    // early.
    static const std::regex table(R"(<table[^>]*>([\s\S]*?)</table>)");
    static const std::regex row(R"(<tr[^>]*>([\s\S]*?)</tr>)");
    static const std::regex cell(R"(<td[^>]*>([\s\S]*?)</td>)");
    std::vector<Table> tables;
    for (std::sregex_iterator t(html.begin(), html.end(), table), end; t != end; ++t) {
        Table rows;
        // A named copy is needed because the iterator keeps references into the string it
        // searches; a temporary would be gone by the next step.
        const std::string body = (*t)[1];
        for (std::sregex_iterator r(body.begin(), body.end(), row); r != end; ++r) {
            std::vector<std::string> cells;
            const std::string cellsText = (*r)[1];
            for (std::sregex_iterator c(cellsText.begin(), cellsText.end(), cell); c != end; ++c)
                cells.push_back(InnerText((*c)[1]));
            rows.push_back(cells);
        }
        tables.push_back(rows);
    }
    return tables;
}

std::vector<ImageLine> Images(const std::string& html)
{
    // Attributes must appear in exactly this order and with this alt text, or the image is passed
    // over. The re delimiter is needed because the pattern itself contains )".
    static const std::regex img(R"re(<img src="([^"]*)" alt="Spectrum graph" width="(-?\d+)" height="(-?\d+)">)re");
    std::vector<ImageLine> images;
    for (std::sregex_iterator i(html.begin(), html.end(), img), end; i != end; ++i)
        images.push_back({(*i)[1], std::stoi((*i)[2]), std::stoi((*i)[3])});
    return images;
}

std::pair<int, int> PngSize(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    // The size is tested first: the height ends at byte 23, so 24 bytes are the least that can be
    // read.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {-1, -1};
    const auto word = [&](std::size_t at) {
        // Big-endian, as PNG stores it: bytes 00 00 03 20 give 3 * 256 + 32 = 800. The unsigned
        // casts keep bytes from 0x80 up from sign-extending over the higher ones.
        return static_cast<int>((static_cast<unsigned char>(bytes[at]) << 24) |
                                (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                                (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                                static_cast<unsigned char>(bytes[at + 3]));
    };
    return {word(16), word(20)};
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so callers cannot tell it from an
    // empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DecodePercent(const std::string& source)
{
    std::string out;
    for (std::size_t i = 0; i < source.size(); ++i) {
        // In "a%20b" the two digits become a space and i skips them. A % with fewer than two
        // characters after it is copied unchanged; one followed by a non-hex character makes
        // std::stoi throw.
        if (source[i] == '%' && i + 2 < source.size()) {
            out += static_cast<char>(std::stoi(source.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += source[i];
        }
    }
    return out;
}

}  // namespace reporttest
