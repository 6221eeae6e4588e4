#pragma once
// The files of one HTML report: the page and its graph folder (GraphFolderOf). While the report
// is made, the page goes to a temporary file beside it and the graphs to a new hidden folder
// inside the graph folder; Commit moves the graphs into the graph folder, each by one rename over
// an earlier graph of its name, and renames the page over the report. A report that fails, or is
// never committed, leaves an earlier page and its graphs as they were and removes every file and
// folder it made. A report killed between its renames leaves a record of them in its hidden
// folder, from which the next save in the graph folder puts back the graphs the page in place
// links (StagedMoves.h). UI thread.
#include <string>
#include <vector>

#include "engine/files/FileIo.h"
#include "results/HtmlReport.h"

class ReportFiles {
public:
    ReportFiles() = default;
    ~ReportFiles() { Discard(); }
    ReportFiles(const ReportFiles&) = delete;
    ReportFiles& operator=(const ReportFiles&) = delete;

    // Creates the temporary page for reportPath, the graph folder when missing and the hidden
    // folder the graphs are written to. False, with nothing left behind, when the page cannot be
    // created. A graph folder that cannot be had (a file of that name, no room) is no failure:
    // Graphs() then names no folder, and the writers say so once.
    bool Open(const std::string& reportPath);
    // Why Open failed (ReplacingFile::Failure): kNotRegularFile for a folder, a pipe or a device.
    OpenFailure Failure() const { return page_.Failure(); }

    // What the report writers are given: path is the hidden folder (empty when there is none),
    // name the graph folder's name as the page refers to it.
    const ReportGraphFolder& Graphs() const { return staged_; }

    // Writes the page, moves every graph written so far into the graph folder (over files of the
    // same names) and renames the page over the report. All or nothing: on false the report, the
    // graph folder and its files are as before Open, and nothing of this report is left.
    bool Commit(const std::string& html);

    // Removes the temporary page, the hidden folder and a graph folder made by Open.
    void Discard();

private:
    // A graph moved in over target; kept names the earlier file there (empty when there was
    // none), to be put back when the report fails.
    struct Move {
        std::string target;
        std::string kept;
    };
    bool MoveGraphsIn();
    void MoveBack();

    ReplacingFile page_;
    std::string folder_;  // the graph folder
    SaveHold stagingHold_;  // on staged_.path, until it is removed
    bool madeFolder_ = false;
    ReportGraphFolder staged_;
    std::vector<Move> moves_;  // in the order made
};
