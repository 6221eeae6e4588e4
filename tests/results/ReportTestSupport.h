#pragma once
// Shared pieces of the HTML report tests: slots filled with every test's result measured through
// the simulated device, and a small reader of the written HTML (tables, image lines) and of PNG
// headers.
#include <string>
#include <vector>

#include "results/ResultSlot.h"
#include "tests/support/SimulatedDevice.h"

namespace reporttest {

// A device with the same impairments on both channels: a second-order polynomial term `harmonic`,
// white noise of RMS `noise`, crosstalk `leak` from the other channel, and (when peakDb is not 0)
// a peaking filter of peakDb at 1 kHz, Q 1, for rate.
testsupport::DeviceImpairment Device(int rate, double harmonic, double noise, double leak, double peakDb);

// The ten results of the real tests at rate (24-bit) through the device, summaries and ratings
// computed; null where a test made no result.
ResultArray MeasureEveryTest(int rate, const testsupport::DeviceImpairment& device);
// The same for the given tests (TestId values) only.
ResultArray MeasureTests(int rate, const testsupport::DeviceImpairment& device, std::initializer_list<int> tests);
// The same with the run's play and record format code (16, 24, 32 integer PCM, 33 float); the
// device quantises the recording to its own formatCode.
ResultArray MeasureTests(int rate, int formatCode, const testsupport::DeviceImpairment& device,
                         std::initializer_list<int> tests);

// Copies of the results into a slot named `name` (the results keep that name too); the run record
// as given.
void FillSlot(ResultSlot& slot, const ResultArray& results, const std::string& name, const SlotParams& params = {});
// The same with only the given tests (TestId values) of the results.
void FillSlot(ResultSlot& slot, const ResultArray& results, std::initializer_list<int> tests, const std::string& name);

// The text of an HTML fragment with its tags removed (entities kept as written).
std::string InnerText(const std::string& html);

// Every <table> of the page: rows of cells, each cell's inner text.
using Table = std::vector<std::vector<std::string>>;
std::vector<Table> Tables(const std::string& html);

struct ImageLine {
    std::string source;
    int width = -1;
    int height = -1;
};
std::vector<ImageLine> Images(const std::string& html);

// Width and height from a PNG file's header; -1 by -1 when it is not a PNG.
std::pair<int, int> PngSize(const std::string& path);

std::string ReadFile(const std::string& path);

// The source of an image line made a path again: percent-escapes decoded, "&amp;" and the like
// left to the caller (the sources the reports write hold none).
std::string DecodePercent(const std::string& source);

}  // namespace reporttest
