#include "engine/slots/MicrophoneData.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/LanguageTexts.h"
#include "core/TextEncoding.h"
#include "engine/slots/ResultsFileIo.h"

namespace {

constexpr std::size_t kMaxLineLength = 1023;
constexpr std::size_t kMaxNameLength = 255;  // of the model and the serial number
constexpr int kMinPoints = 2;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// What is wrong with a refused file: a language entry, the line it names (numbered from 1 as in
// an editor, empty lines included) and, for entry 597, the text the line should begin with.
struct FormatError {
    int entry = 346;
    int line = 0;
    const char* expected = "";
};

// The lines of a file, each after a skip of white space (line ends included), without its line
// end; read in chunks, so a file of any size takes memory only for one chunk and one line.
class LineReader {
public:
    LineReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    // The next line, or nullopt at the end of the file, on a read error or for a line longer
    // than kMaxLineLength (error then tells which).
    std::optional<std::string> Next()
    {
        int c = 0;
        while ((c = Get()) >= 0 && IsSpace(static_cast<char>(c))) {}
        if (c < 0) {
            error = {598, line_};
            return std::nullopt;
        }
        line_ = newlines_ + 1;
        std::string line;
        for (; c >= 0 && c != '\n'; c = Get()) {
            if (line.size() == kMaxLineLength) {
                error = {599, line_};
                return std::nullopt;
            }
            line += static_cast<char>(c);
        }
        while (!line.empty() && IsSpace(line.back()))
            line.pop_back();
        return line;
    }

    // The number of the line Next returned last (0 before the first).
    int LineNumber() const { return line_; }

    // Why the last Next gave no line.
    FormatError error;

private:
    // The next byte, or -1 at the end or on an error.
    int Get()
    {
        if (next_ == chunk_.size()) {
            if (position_ >= size_)
                return -1;
            chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - position_)));
            const long long got = ReadAt(fd_, position_, chunk_.data(), chunk_.size());
            if (got <= 0) {
                position_ = size_;
                chunk_.clear();
                next_ = 0;
                return -1;
            }
            chunk_.resize(static_cast<std::size_t>(got));
            position_ += static_cast<std::uint64_t>(got);
            next_ = 0;
        }
        const char c = chunk_[next_++];
        if (c == '\n')
            ++newlines_;
        return static_cast<unsigned char>(c);
    }

    static constexpr std::uint64_t kChunk = 65536;
    int fd_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::vector<char> chunk_;
    std::size_t next_ = 0;
    int newlines_ = 0;
    int line_ = 0;
};

// Parses a number at the front of text after white space (a leading '+' allowed) and removes
// it; false when there is none. Independent of the C locale.
template <class Number>
bool TakeNumber(std::string_view& text, Number& value)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

struct MicrophonePoint {
    float frequency;
    float level;
};

struct MicrophoneFile {
    std::string model;
    std::string serial;
    std::vector<MicrophonePoint> points;
};

// The text after prefix on a line that starts with it; nullopt otherwise or when it is empty.
std::optional<std::string> ValueAfter(const std::string& line, std::string_view prefix)
{
    if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return line.substr(prefix.size());
}

bool ParseRow(const std::string& line, MicrophonePoint& point)
{
    std::string_view rest = line;
    long index = 0;
    double values[3] = {};
    if (!TakeNumber(rest, index))
        return false;
    for (double& v : values)
        if (!TakeNumber(rest, v) || !std::isfinite(v))
            return false;
    point = {static_cast<float>(values[0]), static_cast<float>(values[1])};
    return std::isfinite(point.frequency) && std::isfinite(point.level);
}

// Reads the lines of the table in the header comment, or says what is wrong and where.
class FileParser {
public:
    explicit FileParser(LineReader& lines) : lines_(lines) {}

    std::optional<MicrophoneFile> Parse()
    {
        MicrophoneFile file;
        std::optional<std::string> model, serial, pointsText;
        if (!Expect("MDF") || !Skip(2) || !(model = Expect("Model=")) || !(serial = Expect("Serial=")) ||
            !Skip(2) || !(pointsText = Expect("Points=")))
            return std::nullopt;
        file.model = CutUtf8(TextFromOutside(*model), kMaxNameLength);
        file.serial = CutUtf8(TextFromOutside(*serial), kMaxNameLength);
        std::string_view countText = *pointsText;
        long count = 0;
        if (!TakeNumber(countText, count) || count < kMinPoints)
            return Fail(603);
        if (!Skip(1))
            return std::nullopt;
        // Rows are taken as they come: the announced count is never used to allocate.
        for (long i = 0; i < count; ++i) {
            const auto line = lines_.Next();
            MicrophonePoint point{};
            if (!line)
                return Fail(lines_.error);
            if (!ParseRow(*line, point))
                return Fail(600);
            // The curve is laid between neighbouring points: frequencies must ascend from 0 Hz.
            if (point.frequency < 0.0f)
                return Fail(601);
            if (!file.points.empty() && !(file.points.back().frequency < point.frequency))
                return Fail(602);
            file.points.push_back(point);
        }
        return file;
    }

    FormatError error;

private:
    // The text after prefix on the next line; nullopt (and error set) when the line is missing or
    // does not begin with prefix and at least one further character.
    std::optional<std::string> Expect(const char* prefix)
    {
        const auto line = lines_.Next();
        if (!line) {
            // An empty file lacks its first line's text rather than ending early.
            error = lines_.LineNumber() == 0 && lines_.error.entry == 598 ? FormatError{597, 1, prefix}
                                                                          : lines_.error;
            return std::nullopt;
        }
        auto value = ValueAfter(*line, prefix);
        if (!value)
            error = {597, lines_.LineNumber(), prefix};
        return value;
    }

    bool Skip(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!lines_.Next()) {
                error = lines_.error;
                return false;
            }
        }
        return true;
    }

    std::nullopt_t Fail(const FormatError& e)
    {
        error = e;
        return std::nullopt;
    }
    std::nullopt_t Fail(int entry) { return Fail({entry, lines_.LineNumber()}); }

    LineReader& lines_;
};

// The microphone's level at f: linear between the two points around f; beyond the file's first
// or last point, the level of that point (the file says nothing about what lies beyond).
float LevelAt(const std::vector<MicrophonePoint>& p, float f)
{
    if (f <= p.front().frequency)
        return p.front().level;
    if (f >= p.back().frequency)
        return p.back().level;
    const std::size_t n = p.size();
    std::size_t above = n - 1;  // none above f among points 0..n-2
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (p[i].frequency > f) {
            above = i;
            break;
        }
    }
    const std::size_t b = above > 0 ? above - 1 : 0;
    const double f0 = p[b].frequency;
    const double f1 = p[b + 1].frequency;
    return static_cast<float>(((f - f0) * p[b + 1].level + (f1 - f) * p[b].level) / (f1 - f0));
}

// Every curve of data receives the microphone's level at each point of the axis; false when a
// level is not finite (points so close or far that the line through them overflows).
bool ApplyResponse(FRData& data, const std::vector<MicrophonePoint>& points)
{
    for (int i = 0; i < data.pointCount; ++i) {
        const float level = LevelAt(points, data.freq[i]);
        if (!std::isfinite(level))
            return false;
        for (int c = 0; c < data.curveCount; ++c)
            data.curves[c][i] = level;
    }
    return true;
}

void WarnAboutFormat(const FormatError& e)
{
    switch (e.entry) {
    case 597:
        WarnAboutFile(FormatText(597, "%d%s", e.line, e.expected));
        break;
    case 346:
        WarnAboutFile(346);
        break;
    default:
        WarnAboutFile(FormatText(e.entry, "%d", e.line));
        break;
    }
}

// A frequency, Hz, rounded as the graphs' read-out shows one: to 0.1 Hz below 100 Hz, else to
// whole hertz.
double RoundedAsShown(double f)
{
    return f < 100.0 ? std::round(f * 10.0) / 10.0 : std::round(f);
}

// Tells the user once when the result's axis reaches beyond the file's first or last point,
// where the correction holds the end levels.
void TellWhatTheFileDoesNotCover(const FRData& data, const std::vector<MicrophonePoint>& points)
{
    if (data.pointCount <= 0)
        return;
    const double first = data.freq[0];
    const double last = data.freq[data.pointCount - 1];
    const double fileFirst = points.front().frequency;
    const double fileLast = points.back().frequency;
    if (first < fileFirst || last > fileLast)
        WarnAboutFile(FormatText(604, "%g%g%g%g", RoundedAsShown(fileFirst), RoundedAsShown(fileLast),
                                 RoundedAsShown(first), RoundedAsShown(last)));
}

}  // namespace

bool LoadMicrophoneData(const char* path, ResultArray& results, const TestDataFR& source)
{
    std::uint64_t fileSize = 0;
    const UniqueFd fd = OpenInputFile(path, results, fileSize, 345);
    if (!fd.valid())
        return false;
    LineReader lines(fd.get(), fileSize);
    FileParser parser(lines);
    const std::optional<MicrophoneFile> file = parser.Parse();
    if (!file) {
        WarnAboutFormat(parser.error);
        return false;
    }

    auto response = std::make_unique<TestDataFR>(source);
    if (response->curves && !ApplyResponse(*response->curves, file->points)) {
        WarnAboutFile(346);
        return false;
    }
    if (response->curves)
        TellWhatTheFileDoesNotCover(*response->curves, file->points);
    // Both channels' curves were replaced, so both channels' spreads are recomputed, and both
    // hold the microphone's response whatever the run's inputs recorded.
    response->UpdateSpreadsFromCurves();
    response->inputsWithoutSignal = 0;
    const std::string name = file->model + " #" + file->serial;
    response->SetName(std::string(CutUtf8(name, sizeof response->name - 1)).c_str());
    response->UpdateSummary();
    results[0] = std::move(response);
    return true;
}
