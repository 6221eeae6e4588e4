// save_twin FOLDER TAG PAGE START_MS MS: from START_MS (milliseconds of the real-time clock) for
// MS milliseconds, saves in turn a results file FOLDER/TAG-<n>.sav (n 0 to 3) and a report
// FOLDER/PAGE whose graphs TAG-fr.png and TAG-thd.png go to its graph folder, each through the
// program's replacing writers. Prints "<saves> <failed saves>" and ends with 0; 2 on bad
// arguments. The file "TAG <i>" marks every byte of save i; the page reads "report TAG <i>:".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/files/FileIo.h"
#include "results/ReportFiles.h"

namespace {

using Clock = std::chrono::system_clock;

bool SaveFile(const std::string& path, const std::string& bytes)
{
    ReplacingFile file;
    return file.Open(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

bool SaveReport(const std::string& page, const std::string& tag, int i)
{
    ReportFiles files;
    if (!files.Open(page) || files.Graphs().path.empty())
        return false;
    const std::string id = tag + " " + std::to_string(i);
    std::string html = "report " + id + ":";
    for (const char* graph : {"fr", "thd"}) {
        const std::string name = tag + "-" + graph;
        if (!SaveFile(files.Graphs().path + "/" + name + ".png", id + " " + name))
            return false;
        html += " " + name;
    }
    return files.Commit(html);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    const std::string folder = argv[1];
    const std::string tag = argv[2];
    const std::string page = folder + "/" + argv[3];
    const Clock::time_point start{std::chrono::milliseconds(std::atoll(argv[4]))};
    const Clock::time_point end = start + std::chrono::milliseconds(std::atoll(argv[5]));
    std::this_thread::sleep_until(start);
    int saves = 0;
    int failed = 0;
    for (int i = 0; Clock::now() < end; ++i) {
        std::string bytes;
        const std::string mark = tag + " " + std::to_string(i) + "\n";
        while (bytes.size() < 65536)
            bytes += mark;
        const bool saved = i % 2 == 0 ? SaveFile(folder + "/" + tag + "-" + std::to_string(i / 2 % 4) + ".sav", bytes)
                                      : SaveReport(page, tag, i);
        ++saves;
        failed += saved ? 0 : 1;
    }
    std::printf("%d %d\n", saves, failed);
    return 0;
}
