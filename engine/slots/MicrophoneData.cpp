#include "engine/slots/MicrophoneData.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The lines of a file, each after a skip of white space (line ends included), without its line
// end; read in chunks, so a file of any size takes memory only for one chunk and one line.
class LineReader {
public:
    LineReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    // The next line, or nullopt at the end of the file, on a read error or for a line longer
    // than kMaxLineLength.
    std::optional<std::string> Next()
    {
        int c = 0;
        while ((c = Get()) >= 0 && IsSpace(static_cast<char>(c))) {}
        if (c < 0)
            return std::nullopt;
        std::string line;
        for (; c >= 0 && c != '\n'; c = Get()) {
            if (line.size() == kMaxLineLength)
                return std::nullopt;
            line += static_cast<char>(c);
        }
        while (!line.empty() && IsSpace(line.back()))
            line.pop_back();
        return line;
    }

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
        return static_cast<unsigned char>(chunk_[next_++]);
    }

    static constexpr std::uint64_t kChunk = 65536;
    int fd_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::vector<char> chunk_;
    std::size_t next_ = 0;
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
std::optional<std::string> ValueAfter(const std::optional<std::string>& line, std::string_view prefix)
{
    if (!line || line->size() <= prefix.size() || line->compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return line->substr(prefix.size());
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

std::optional<MicrophoneFile> ParseFile(LineReader& lines)
{
    const auto signature = lines.Next();
    if (!ValueAfter(signature, "MDF"))
        return std::nullopt;
    for (int i = 0; i < 2; ++i)
        if (!lines.Next())
            return std::nullopt;
    MicrophoneFile file;
    const auto model = ValueAfter(lines.Next(), "Model=");
    const auto serial = ValueAfter(lines.Next(), "Serial=");
    if (!model || !serial)
        return std::nullopt;
    file.model = CutUtf8(TextFromOutside(*model), kMaxNameLength);
    file.serial = CutUtf8(TextFromOutside(*serial), kMaxNameLength);
    for (int i = 0; i < 2; ++i)
        if (!lines.Next())
            return std::nullopt;
    const auto pointsText = ValueAfter(lines.Next(), "Points=");
    std::string_view countText = pointsText ? std::string_view(*pointsText) : std::string_view();
    long count = 0;
    if (!pointsText || !TakeNumber(countText, count) || count < kMinPoints || !lines.Next())
        return std::nullopt;
    // Rows are taken as they come: the announced count is never used to allocate.
    for (long i = 0; i < count; ++i) {
        const auto line = lines.Next();
        MicrophonePoint point{};
        if (!line || !ParseRow(*line, point))
            return std::nullopt;
        // The curve is laid between neighbouring points: frequencies must ascend from 0 Hz.
        if (point.frequency < 0.0f ||
            (!file.points.empty() && !(file.points.back().frequency < point.frequency)))
            return std::nullopt;
        file.points.push_back(point);
    }
    return file;
}

// The microphone's level at f: linear between the two points around f, extrapolated from the
// first or last two beyond the ends.
float LevelAt(const std::vector<MicrophonePoint>& p, float f)
{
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

}  // namespace

bool LoadMicrophoneData(const char* path, ResultArray& results, const TestDataFR& source)
{
    std::uint64_t fileSize = 0;
    const UniqueFd fd = OpenInputFile(path, results, fileSize, 345);
    if (!fd.valid())
        return false;
    LineReader lines(fd.get(), fileSize);
    const std::optional<MicrophoneFile> file = ParseFile(lines);
    if (!file) {
        WarnAboutFile(346);
        return false;
    }

    auto response = std::make_unique<TestDataFR>(source);
    if (response->curves && !ApplyResponse(*response->curves, file->points)) {
        WarnAboutFile(346);
        return false;
    }
    // Both channels' curves were replaced, so both channels' spreads are recomputed.
    response->UpdateSpreadsFromCurves();
    const std::string name = file->model + " #" + file->serial;
    response->SetName(std::string(CutUtf8(name, sizeof response->name - 1)).c_str());
    response->UpdateSummary();
    results[0] = std::move(response);
    return true;
}
