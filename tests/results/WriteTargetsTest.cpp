// The names the user's files are written to, for the three writers a user reaches by name (the
// HTML report, the results file, the WAV file): a pipe, a folder or a link to a pipe is refused at
// once with one message saying it is not a regular file, and left as it was; names up to the
// 255-byte limit of a folder entry (ASCII, or Cyrillic letters of two bytes each) and a link to a
// regular file are written; a longer name is refused with one message saying the name is too long.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "core/WaveformData.h"
#include "engine/files/WaveFile.h"
#include "engine/slots/ResultsFile.h"
#include "results/SavFileDialogs.h"
#include "tests/results/HtmlReportWindowFixture.h"
#include "tests/results/ReportTestSupport.h"

namespace {

using namespace reportwindowtest;
namespace fs = std::filesystem;

// Stands by while a writer runs over a pipe: a writer that opened the pipe for writing would wait
// for ever for a reader. After a long grace it opens the pipe for reading and drains it, so such
// a writer comes back (and the test fails) instead of hanging the test program.
class PipeReaderOfLastResort {
public:
    explicit PipeReaderOfLastResort(fs::path pipe) : pipe_(std::move(pipe)), thread_([this] { Run(); }) {}
    ~PipeReaderOfLastResort()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    PipeReaderOfLastResort(const PipeReaderOfLastResort&) = delete;
    PipeReaderOfLastResort& operator=(const PipeReaderOfLastResort&) = delete;

    bool Needed()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return needed_;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; }))
            return;
        needed_ = true;
        lock.unlock();
        const int fd = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        char buffer[65536];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 100);
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0)
                break;
            const std::lock_guard<std::mutex> again(mutex_);
            if (done_)
                break;
        }
        ::close(fd);
    }

    fs::path pipe_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool needed_ = false;
    std::thread thread_;
};

enum class Target { kPipe, kFolder, kLinkToPipe, kLongName, kLongCyrillicName, kLinkToFile, kTooLongName };

struct TargetCase {
    const char* what;
    Target target;
    bool written;
};

const TargetCase kTargets[] = {
    {"a pipe without a reader", Target::kPipe, false},
    {"a folder", Target::kFolder, false},
    {"a link to a pipe", Target::kLinkToPipe, false},
    {"a name of 255 bytes", Target::kLongName, true},
    {"a Cyrillic name of 254 bytes", Target::kLongCyrillicName, true},
    {"a link to a regular file", Target::kLinkToFile, true},
    {"a name of 256 bytes", Target::kTooLongName, false},
};

// The stem of a name whose whole name with a four-byte extension is `bytes` long.
std::string Stem(std::size_t bytes, bool cyrillic)
{
    if (!cyrillic)
        return std::string(bytes - 4, 'n');
    std::string stem;
    for (std::size_t i = 0; i + 4 < bytes; i += 2)
        stem += "ж";  // two bytes in UTF-8
    return stem;
}

// Makes the target of case c in folder for a file with extension ext; the path to write to.
fs::path MakeTarget(const fs::path& folder, Target target, const std::string& ext)
{
    fs::create_directories(folder);
    switch (target) {
    case Target::kPipe:
        EXPECT_EQ(::mkfifo((folder / ("pipe" + ext)).c_str(), 0600), 0);
        return folder / ("pipe" + ext);
    case Target::kFolder:
        fs::create_directory(folder / ("folder" + ext));
        return folder / ("folder" + ext);
    case Target::kLinkToPipe:
        EXPECT_EQ(::mkfifo((folder / "real-pipe").c_str(), 0600), 0);
        fs::create_symlink("real-pipe", folder / ("link" + ext));
        return folder / ("link" + ext);
    case Target::kLongName:
        return folder / (Stem(255, false) + ext);
    case Target::kLongCyrillicName:
        // 125 two-byte letters and the extension.
        return folder / (Stem(254, true) + ext);
    case Target::kTooLongName:
        return folder / (Stem(256, false) + ext);
    case Target::kLinkToFile:
        std::ofstream(folder / ("real" + ext)) << "old";
        fs::create_symlink("real" + ext, folder / ("link" + ext));
        return folder / ("link" + ext);
    }
    return {};
}

// The pipe a case writes to, if any.
fs::path PipeOf(const fs::path& target, Target kind)
{
    if (kind == Target::kPipe)
        return target;
    if (kind == Target::kLinkToPipe)
        return target.parent_path() / "real-pipe";
    return {};
}

class WriteTargetsTest : public HtmlReportWindowFixture {
protected:
    // Runs write over each target case with extension ext; write returns the language entry it
    // reported (0 when written) and the test checks the result on disk.
    void CheckWriter(const std::string& ext, const std::function<int(const std::string& path)>& write)
    {
        int n = 0;
        for (const TargetCase& c : kTargets) {
            SCOPED_TRACE(std::string(c.what) + ", " + ext);
            const fs::path folder = files.path() / (ext.substr(1) + std::to_string(n++));
            const fs::path target = MakeTarget(folder, c.target, ext);
            const fs::path pipe = PipeOf(target, c.target);
            const std::size_t before = boxes.Calls().size();
            int entry = -1;
            bool blocked = false;
            if (pipe.empty()) {
                entry = write(target.string());
            } else {
                PipeReaderOfLastResort reader(pipe);
                entry = write(target.string());
                blocked = reader.Needed();
            }
            EXPECT_FALSE(blocked) << "the writer waited for a reader of the pipe";
            if (c.written) {
                EXPECT_EQ(entry, 0);
                EXPECT_EQ(boxes.Calls().size(), before);
                std::error_code noFile;
                EXPECT_TRUE(fs::is_regular_file(target));
                EXPECT_GT(fs::file_size(target, noFile), 3u);
                if (c.target == Target::kLinkToFile) {
                    EXPECT_TRUE(fs::is_symlink(target));
                    EXPECT_NE(reporttest::ReadFile((folder / ("real" + ext)).string()), "old");
                }
            } else if (c.target == Target::kTooLongName) {
                // Told as a name too long, not as a full disk or an incomplete file.
                EXPECT_EQ(entry, kNameTooLongEntry);
            } else {
                EXPECT_EQ(entry, kNotRegularTargetEntry);
                EXPECT_TRUE(c.target == Target::kFolder ? fs::is_directory(target) : fs::is_fifo(target));
                EXPECT_TRUE(c.target != Target::kFolder || fs::is_empty(target));
            }
            // Nothing else is left in the folder: no temporary file, nothing beside the target.
            std::size_t entries = 0;
            for (const auto& e : fs::directory_iterator(folder))
                entries += e.path().filename().string().front() == '.' ? 100 : 1;
            const std::size_t expected = (c.target == Target::kLinkToPipe || c.target == Target::kLinkToFile ? 2 : 1) +
                                         (ext == ".htm" && c.written ? 1 : 0) -  // the graph folder
                                         (c.target == Target::kTooLongName ? 1 : 0);  // nothing made
            EXPECT_EQ(entries, expected);
        }
    }
    // The language entry of the one message shown since `before` (0 for none; -2 for several).
    int MessageSince(std::size_t before) const
    {
        const auto& calls = boxes.Calls();
        if (calls.size() == before)
            return 0;
        if (calls.size() > before + 1)
            return -2;
        for (int entry = 0; entry < kLanguageTextCount; ++entry)
            if (calls.back().text == Text(entry) && !calls.back().text.empty())
                return entry;
        return -1;
    }
};

TEST_F(WriteTargetsTest, HtmlReportRefusesWhatIsNotARegularFileAndWritesAnyValidName)
{
    Fill({{kFrRow, g_measured->fr48.get()}, {kThdRow, g_measured->thd48.get()}}, "Alpha");
    CheckWriter(".htm", [this](const std::string& path) {
        const std::size_t before = boxes.Calls().size();
        TickOnly({0});
        ChooseFile(path);
        Report(nullptr);
        EXPECT_TRUE(window->IsWindowEnabled());
        return MessageSince(before);
    });
}

TEST_F(WriteTargetsTest, ResultsFileRefusesWhatIsNotARegularFileAndWritesAnyValidName)
{
    Fill({{kThdRow, g_measured->thd48.get()}}, "Alpha");
    CheckWriter(".sav", [this](const std::string& path) {
        const std::size_t before = boxes.Calls().size();
        ChooseFile(path);
        DialogScript script;
        script.Then<CSavedSAVFileDlg>([](CSavedSAVFileDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
        window->SendCommand(resultswin::kSave, ui::Notify::Clicked);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(window->IsWindowEnabled());
        return MessageSince(before);
    });
}

TEST_F(WriteTargetsTest, WaveFileRefusesWhatIsNotARegularFileAndWritesAnyValidName)
{
    CWaveformData wave(480);
    wave.sampleRate = 48000.0f;
    for (int i = 0; i < 480; ++i)
        wave.left[i] = wave.right[i] = 0.25f;
    CheckWriter(".wav", [&wave](const std::string& path) {
        WaveFile file;
        const bool written = file.Create(path.c_str(), 48000, 2, 16) && file.WriteFrames(&wave) && file.Close();
        // The writer leaves the message to its caller.
        EXPECT_EQ(written, file.errorEntry == 0);
        if (!written) {
            EXPECT_STREQ(file.errorText, Text(file.errorEntry));
        }
        return file.errorEntry;
    });
}

}  // namespace
