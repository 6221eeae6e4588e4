/*
 * Puts process-wide state into a known start for a test and swaps the user interface for fakes
 * that write into the fixture's members. SetUp resets first, then installs the callbacks, and
 * switches the working folder last; TearDown goes back to the earlier folder before it clears
 * hooks and settings. MarkerTest supplies a constant signal and logs what its caller hands it,
 * with switches that make it throw a std::string.
 */
#include "tests/engine/run/RunTestEnvironment.h"

#include <filesystem>
#include <stdexcept>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/MainWindow.h"
#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "core/Transform.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "platform/profile/Profile.h"

namespace runtest {

namespace {

// Stands for the main window: only its address passes through the code under test.
struct FakeMainWindow {
    int unused = 0;
};
FakeMainWindow g_mainWindow;

class FakeProgressWindow : public ProgressWindow {
public:
    explicit FakeProgressWindow(ProgressLog& log) : log_(log)
    {
        log_.open = true;
        // The log outlives the window and is shared by later ones, so the flag starts over here
        // while texts and percents keep adding up.
        log_.enabled = false;
        ++log_.opened;
    }
    ~FakeProgressWindow() override { log_.open = false; }
    FakeProgressWindow(const FakeProgressWindow&) = delete;
    FakeProgressWindow& operator=(const FakeProgressWindow&) = delete;

    void SetText(const char* text) override { log_.texts.emplace_back(text); }
    void SetPos(int percent) override { log_.percents.push_back(percent); }
    void AnimateTo(int target, float seconds) override
    {
        log_.animateTarget = target;
        log_.animateSeconds = seconds;
    }
    void StopAnimation() override { ++log_.stopAnimations; }
    void EnableDialog(bool enable) override { log_.enabled = enable; }
    void MoveUp(int) override {}

private:
    ProgressLog& log_;
};

void LoadEnglish()
{
    const std::string folder = (testsupport::SourceDir() / "resources" / "Language").string();
    if (!EnumerateLanguages(folder.c_str()))
        throw std::runtime_error("no language files");
    // The name is compared first, so no other language gets loaded; an English entry that fails to
    // load ends in the throw below.
    for (int i = 0; i < LanguageCount; ++i) {
        if (std::string(LanguageNames[i]) == "English" && LoadLanguage(i))
            return;
    }
    throw std::runtime_error("English.lng cannot be loaded");
}

}  // namespace

void RunEnvironment::SetUp()
{
    g_options.Reset();
    g_options.SetBuiltInValues();
    ResetRuntimeRandom();
    ResetRandomTable();
    ResetSharedFft();
    // Has to come before LoadEnglish, or it would drop the texts just loaded.
    ResetLanguages();
    LoadEnglish();
    SetProfileFolder(temp.path() / "profile");
    GlobalOptions::SetMessageSink([this](const char* text, const char* caption, unsigned flags) {
        messages.push_back({text, caption, flags});
        return IDOK;
    });
    SetProgressWindowFactory([this](CWnd*) -> std::unique_ptr<ProgressWindow> {
        return std::make_unique<FakeProgressWindow>(progressLog);
    });
    SetMainWindowProvider([] { return reinterpret_cast<CWnd*>(&g_mainWindow); });
    // The answer is read at each request, so a test can set or change chooserAnswer after SetUp.
    SetFileChooserBackend([this](const FileChooserRequest& request) {
        chooserRequests.push_back(request);
        return chooserAnswer;
    });
    // Saved before the switch, since TearDown needs the folder the process was in earlier.
    previousFolder_ = std::filesystem::current_path().string();
    std::filesystem::current_path(temp.path());
}

void RunEnvironment::TearDown()
{
    std::filesystem::current_path(previousFolder_);
    SetFileChooserBackend(nullptr);
    SetMainWindowProvider(nullptr);
    SetProgressWindowFactory(nullptr);
    ResetProfile();
    ResetLanguages();
    g_options.Reset();
}

bool RunEnvironment::ShownWithCaption(int captionEntry) const
{
    // Compares the whole caption with the text in the language loaded now, so a caption that
    // merely contains the entry does not count.
    for (const ShownMessage& m : messages)
        if (m.caption == Text(captionEntry))
            return true;
    return false;
}

bool RunEnvironment::Shown(int textEntry) const
{
    for (const ShownMessage& m : messages)
        if (m.text == Text(textEntry))
            return true;
    return false;
}

AudioFormat StreamFormat(int rate, int formatCode)
{
    // Codes other than the float one are taken as bits per sample: 16 gives 2 bytes, 24 gives 3.
    const int bytes = formatCode == kFormatFloat32 ? 4 : formatCode / 8;
    return {rate, formatCode, 2, bytes, 0};
}

int MarkerTest::Prepare(float sampleRate)
{
    prepareRates.push_back(sampleRate);
    // GenerateOutput sizes its signal by this field, so Prepare has to run first.
    length = length_;
    return length;
}

std::unique_ptr<CWaveformData> MarkerTest::GenerateOutput()
{
    // Logged before the throw, so a failed generation still leaves its dither flag but is not
    // counted in generated.
    ditherAtGenerate.push_back(dither);
    if (throwOnGenerate)
        throw std::string("generation failed");
    ++generated;
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    for (int i = 0; i < length; ++i) {
        signal->left[i] = marker_;
        signal->right[i] = -marker_;
    }
    return signal;
}

std::unique_ptr<TestData> MarkerTest::AnalyzeInput(CWaveformData* segment)
{
    // Throws before anything is stored, so the received fields keep the previous segment.
    if (throwOnAnalyze)
        throw std::string("analysis failed");
    receivedLeft.assign(segment->left, segment->left + segment->count);
    receivedRight.assign(segment->right, segment->right + segment->count);
    receivedRate = segment->sampleRate;
    auto result = std::make_unique<MarkerResult>();
    result->format = analysisFormat;
    return result;
}

}  // namespace runtest
