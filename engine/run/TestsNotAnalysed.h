#pragma once
// The tests of a run that give no figure, and why. The user is told once per run, in one
// message that names them all.
#include <string>
#include <vector>

enum class NotAnalysedReason {
    StimulusMissing,  // the test signal did not come back in the recording
    MonoRecording,    // the right channel is a copy of the left (mono mode)
};

struct NotAnalysedTest {
    int id;  // TestId
    NotAnalysedReason reason;
};

// The message naming the tests (each by its options-tree caption), grouped by reason, each
// group followed by its explanation; empty when the list is.
std::string NotAnalysedMessage(const std::vector<NotAnalysedTest>& tests);
