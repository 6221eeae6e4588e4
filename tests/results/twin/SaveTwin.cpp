// save_twin FOLDER TAG PAGE OTHER N: saves in turn a results file FOLDER/TAG-<n>.sav (n 0 to 3)
// and a report FOLDER/PAGE whose graphs TAG-fr.png and TAG-thd.png go to its graph folder, each
// through the program's replacing writers, until it has made N saves and the save_twin tagged
// OTHER has too (each writes its count to FOLDER/TAG.count), so that the two save side by side
// throughout. Prints "<saves> <failed saves>" and ends with 0; 2 on bad arguments, 3 when the
// other has not made its saves within two minutes. The file of save i holds "TAG <i>" lines;
// the page reads "report TAG <i>:" and the names of its graphs, which hold "TAG <i> <name>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/files/FileIo.h"
#include "results/ReportFiles.h"

namespace {

// The count of saves the twin tagged tag has written into folder; 0 before its first.
int SavesOf(const std::string& folder, const std::string& tag)
{
    int saves = 0;
    std::ifstream(folder + "/" + tag + ".count") >> saves;
    return saves;
}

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
    const std::string other = argv[4];
    const int wanted = std::atoi(argv[5]);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int saves = 0;
    int failed = 0;
    while (saves < wanted || SavesOf(folder, other) < wanted) {
        if (std::chrono::steady_clock::now() > giveUp)
            return 3;
        const int i = saves;
        std::string bytes;
        const std::string mark = tag + " " + std::to_string(i) + "\n";
        while (bytes.size() < 65536)
            bytes += mark;
        const bool saved = i % 2 == 0 ? SaveFile(folder + "/" + tag + "-" + std::to_string(i / 2 % 4) + ".sav", bytes)
                                      : SaveReport(page, tag, i);
        ++saves;
        failed += saved ? 0 : 1;
        std::ofstream(folder + "/" + tag + ".count") << saves;
    }
    std::printf("%d %d\n", saves, failed);
    return 0;
}
