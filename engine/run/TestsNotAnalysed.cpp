/*
 * Turns the notes on a run into the text shown to the user. NotAnalysedMessage collects the row
 * names of the tests under each reason and appends that reason's explanation, which Explanation
 * fills with the stop or dropout details from the same notes. The wording comes from numbered
 * language entries, so the format given in the code has to agree with the placeholders in those
 * entries.
 */
#include "engine/run/TestsNotAnalysed.h"

#include "core/LanguageTexts.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/run/StimulusCheck.h"

namespace {

constexpr int kIntroEntry = 541;
constexpr int kStimulusMissingEntry = 542;  // %d: kStimulusMarginDb
constexpr int kMonoEntry = 543;
constexpr int kStoppedEntry = 544;  // %f%s: seconds into the tests, the test recorded then
constexpr int kRightSilentEntry = 545;
constexpr int kNotInFileEntry = 546;
constexpr int kDropoutEntry = 547;  // %f%s: seconds into the tests, the test recorded then

std::string RowName(int id)
{
    const RunTestEntry* entry = FindRunTestEntry(id);
    // An id without a catalog entry gives an empty name, so the message is still built.
    return entry != nullptr ? Text(entry->rowEntry) : "";
}

std::string Explanation(NotAnalysedReason reason, const AnalysisNotes& notes)
{
    switch (reason) {
    case NotAnalysedReason::RecordingStopped:
        return FormatText(kStoppedEntry, "%f%s", notes.stopSeconds, RowName(notes.stopTestId).c_str());
    case NotAnalysedReason::StimulusMissing:
        return FormatText(kStimulusMissingEntry, "%d", kStimulusMarginDb);
    case NotAnalysedReason::NotInFile:
        return Text(kNotInFileEntry);
    case NotAnalysedReason::Dropout:
        return FormatText(kDropoutEntry, "%f%s", notes.dropoutSeconds, RowName(notes.dropoutTestId).c_str());
    case NotAnalysedReason::MonoRecording:
        // Mono leaves the switch to reach the final return, which gives every path a value.
        break;
    }
    return Text(kMonoEntry);
}

}  // namespace

std::string NotAnalysedMessage(const AnalysisNotes& notes)
{
    std::string message;
    if (!notes.tests.empty()) {
        message = Text(kIntroEntry);
        // This list sets the order of the groups, and a reason left out of it would drop its tests
        // from the message.
        for (const NotAnalysedReason reason :
             {NotAnalysedReason::Dropout, NotAnalysedReason::RecordingStopped, NotAnalysedReason::StimulusMissing,
              NotAnalysedReason::NotInFile, NotAnalysedReason::MonoRecording}) {
            std::string names;
            for (const NotAnalysedTest& test : notes.tests)
                if (test.reason == reason)
                    names += RowName(test.id) + "\n";
            if (!names.empty())
                message += "\n\n" + names + Explanation(reason, notes);
        }
    }
    // The separator is added only after a test list; on its own the note starts the message.
    if (notes.rightRecordedNothing)
        message += (message.empty() ? "" : "\n\n") + std::string(Text(kRightSilentEntry));
    return message;
}
