// Readers of the user's files given a name that is not a regular file: a pipe (whose open would
// wait for a writer) and a folder are refused at once, with the message that says so.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/WaveformData.h"
#include "engine/files/WaveFile.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/slots/MicrophoneData.h"
#include "engine/slots/ResultsFile.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TimeLimit.h"

namespace {

// Reads the file at path; true when the reader refused it as not a regular file, telling the
// user exactly once.
using Reader = std::function<bool(const std::string& path, testsupport::CapturedMessages& captured)>;

const std::vector<std::string> kOnlyNotRegular{"E523"};

bool ReadWave(const std::string& path, testsupport::CapturedMessages& captured)
{
    WaveFile file;
    const std::unique_ptr<CWaveformData> wave = file.Read(path.c_str());
    // The WAV reader gives its text to the caller, which shows it.
    return wave == nullptr && file.errorEntry == 523 && std::string(file.errorText) == "E523" &&
           captured.Texts().empty();
}

bool ReadResults(const std::string& path, testsupport::CapturedMessages& captured)
{
    ResultArray results;
    SlotParams params;
    params.normalizationGainDb = -7.0f;
    const bool ok = ReadSavFile(path.c_str(), results, params, false);
    for (const auto& r : results)
        if (r != nullptr)
            return false;
    return !ok && params.normalizationGainDb == -7.0f && captured.Texts() == kOnlyNotRegular;
}

bool ReadMicrophone(const std::string& path, testsupport::CapturedMessages& captured)
{
    TestDataFR source;
    source.curves = std::make_unique<FRData>(2, 2, 48000.0f);
    source.curves->freq[0] = 100.0f;
    source.curves->freq[1] = 1000.0f;
    ResultArray results;
    const bool ok = LoadMicrophoneData(path.c_str(), results, source);
    return !ok && results[0] == nullptr && captured.Texts() == kOnlyNotRegular;
}

TEST(NotRegularFile, PipesAndFoldersAreRefusedWithoutWaiting)
{
    testsupport::TempDir dir;
    const struct {
        const char* name;
        Reader read;
    } readers[] = {
        {"test.wav", ReadWave},
        {"test.sav", ReadResults},
        {"test.sac", ReadResults},
        {"mic.mdf", ReadMicrophone},
    };
    for (const auto& reader : readers) {
        for (const bool pipe : {true, false}) {
            SCOPED_TRACE(std::string(reader.name) + (pipe ? " as a pipe" : " as a folder"));
            const std::string path = dir.file(reader.name);
            std::filesystem::remove_all(path);
            if (pipe)
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            else
                std::filesystem::create_directory(path);
            testsupport::CapturedMessages captured;
            const auto refused = [&] { return reader.read(path, captured); };
            EXPECT_EQ(testsupport::WithinSeconds(20, refused), testsupport::Finished::kTrue);
        }
    }
}

}  // namespace
