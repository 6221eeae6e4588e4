#include "engine/run/TestsNotAnalysed.h"

#include "core/LanguageTexts.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/run/StimulusCheck.h"

namespace {

constexpr int kIntroEntry = 541;
constexpr int kStimulusMissingEntry = 542;  // %d: kStimulusMarginDb
constexpr int kMonoEntry = 543;

std::string Explanation(NotAnalysedReason reason)
{
    if (reason == NotAnalysedReason::MonoRecording)
        return Text(kMonoEntry);
    return FormatText(kStimulusMissingEntry, "%d", kStimulusMarginDb);
}

}  // namespace

std::string NotAnalysedMessage(const std::vector<NotAnalysedTest>& tests)
{
    if (tests.empty())
        return {};
    std::string message = Text(kIntroEntry);
    for (const NotAnalysedReason reason : {NotAnalysedReason::StimulusMissing, NotAnalysedReason::MonoRecording}) {
        std::string names;
        for (const NotAnalysedTest& test : tests) {
            if (test.reason != reason)
                continue;
            const RunTestEntry* entry = FindRunTestEntry(test.id);
            names += std::string(entry != nullptr ? Text(entry->nameEntry) : "") + "\n";
        }
        if (!names.empty())
            message += "\n\n" + names + Explanation(reason);
    }
    return message;
}
