#pragma once
// The tests of a run that give no figure, and why, with what the check saw of the recording. The
// user is told once per run, in one message that names them all.
#include <string>
#include <vector>

enum class NotAnalysedReason {
    RecordingStopped,  // recorded after the recording stopped or lost its signal
    StimulusMissing,   // the test's own signal did not come back as a whole
    NotInFile,         // the analysed file holds another signal at the test's place
    MonoRecording,     // the right channel is a copy of the left (mono mode)
    Dropout,           // its signal has a gap, or follows one that moved the signal in time
};

struct NotAnalysedTest {
    int id;  // TestId
    NotAnalysedReason reason;
};

struct AnalysisNotes {
    std::vector<NotAnalysedTest> tests;
    double stopSeconds = -1.0;  // where the recording stopped, seconds into the tests; < 0: it did not
    int stopTestId = -1;        // the test recorded at that point
    double dropoutSeconds = -1.0;  // the first dropout that took a figure, seconds into the tests; < 0: none
    int dropoutTestId = -1;        // the test recorded at that point
    bool rightRecordedNothing = false;  // the right input recorded nothing of the test signal

    bool Empty() const { return tests.empty() && !rightRecordedNothing; }
};

// The message naming the tests (each as the results window names its row), grouped by reason,
// each group followed by its explanation, then the note on a silent right input; empty when
// there is nothing to tell.
std::string NotAnalysedMessage(const AnalysisNotes& notes);
