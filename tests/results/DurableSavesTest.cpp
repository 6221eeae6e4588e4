// Every writer that replaces a user's file makes the new file survive a power cut: its bytes are
// flushed to the disk before it is renamed over the old file, and the folder after the rename,
// so that the name holds the old file or the whole new one. Checked on the calls themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/WaveformData.h"
#include "engine/files/WaveFile.h"
#include "engine/slots/ResultsFile.h"
#include "platform/profile/ProfileFile.h"
#include "results/PngWriter.h"
#include "results/ReportFiles.h"
#include "tests/support/FileCallLog.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileCall;

// A 4 x 4 image of two colours.
int WriteSmallPng(const std::string& path)
{
    RgbImage image(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            image.redRows[y][x] = static_cast<float>((x + y) % 2 * 255);
            image.greenRows[y][x] = image.blueRows[y][x] = 0.0f;
        }
    return WritePng(path.c_str(), image, false, 5, 0);
}

TEST(DurableSaves, EveryWriterSyncsTheFileBeforeItsRenameAndTheFolderAfter)
{
    const struct {
        const char* what;
        const char* name;
        std::function<bool(const std::string& path)> write;
    } writers[] = {
        {"results file", "slot.sav",
         [](const std::string& path) {
             const std::array<TestData*, kResultCount> none{};
             return WriteSavFile(path.c_str(), SavHeader("Desk"), none, SlotParams{}) == 1;
         }},
        {"WAV file", "take.wav",
         [](const std::string& path) {
             CWaveformData wave(480);
             wave.sampleRate = 48000.0f;
             WaveFile file;
             return file.Create(path.c_str(), 48000, 2, 16) && file.WriteFrames(&wave) && file.Close();
         }},
        {"PNG export", "graph.png", [](const std::string& path) { return WriteSmallPng(path) == kPngWritten; }},
        {"profile", "Quon6.ini",
         [](const std::string& path) {
             return profile::ReplaceFileAtomically(path, "[A]\nB=1\n") == profile::ReplaceResult::kWritten;
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        testsupport::TempDir dir;
        const std::string target = dir.file(w.name);
        std::ofstream(target) << "the earlier file";
        testsupport::FileCallLog log;
        ASSERT_TRUE(w.write(target));
        testsupport::ExpectDurableReplace(log.Calls(), target, static_cast<long long>(fs::file_size(target)));
    }
}

// A report over an earlier one: each graph is synced where it is written, the graph folder after
// the graphs moved in and before the page replaces the earlier page, then the page as any file.
TEST(DurableSaves, AReportSyncsItsGraphsAndTheirFolderBeforeThePage)
{
    testsupport::TempDir dir;
    const std::string page = dir.file("r.htm");
    std::ofstream(page) << "earlier page";
    fs::create_directory(dir.path() / "r");
    std::ofstream(dir.path() / "r" / "fr.png") << "earlier graph";
    testsupport::FileCallLog log;
    {
        ReportFiles files;
        ASSERT_TRUE(files.Open(page));
        ASSERT_EQ(WriteSmallPng(files.Graphs().path + "/fr.png"), kPngWritten);
        ASSERT_TRUE(files.Commit("new page"));
    }
    const std::vector<FileCall> calls = log.Calls();
    const std::string graph = testsupport::CanonicalPath(dir.file("r/fr.png"));
    const std::string folder = testsupport::CanonicalPath(dir.file("r"));
    std::size_t graphIn = calls.size();
    std::size_t folderSynced = calls.size();
    std::size_t pageIn = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].kind == FileCall::kRename && calls[i].to == graph)
            graphIn = i;
        if (calls[i].kind == FileCall::kSync && calls[i].folder && calls[i].path == folder && i > graphIn)
            folderSynced = std::min(folderSynced, i);
        if (calls[i].kind == FileCall::kRename && calls[i].to == testsupport::CanonicalPath(page))
            pageIn = i;
    }
    ASSERT_LT(graphIn, calls.size());
    // The graph moved in is the file synced where it was written.
    testsupport::ExpectDurableReplace(
        std::vector<FileCall>(calls.begin(), calls.begin() + static_cast<long>(graphIn)), calls[graphIn].path,
        static_cast<long long>(fs::file_size(graph)));
    EXPECT_LT(graphIn, folderSynced);
    EXPECT_LT(folderSynced, pageIn) << "the graph folder is synced before the page is renamed";
    testsupport::ExpectDurableReplace(calls, page, 8);
}

}  // namespace
