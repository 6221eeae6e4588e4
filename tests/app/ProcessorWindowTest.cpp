// The processor-information window's frequency line: a figure where the brand string or the system
// names one, else "unknown", never "0 MHz".
#include <gtest/gtest.h>

#include <string>

#include "app/TestDlg.h"
#include "core/LanguageTexts.h"
#include "tests/support/TestSupport.h"

namespace {

// Loads the language files from the source tree by name and compares the frequency line built in
// each language with the expected text, for a known figure and for 0. A failure in this helper
// ends only the helper, so the test's loop continues.
void LoadLanguageNamed(const std::string& name)
{
    const std::string folder = (testsupport::SourceDir() / "resources" / "Language").string();
    ASSERT_TRUE(EnumerateLanguages(folder.c_str()));
    for (int i = 0; i < LanguageCount; ++i)
        if (name == LanguageNames[i]) {
            ASSERT_TRUE(LoadLanguage(i));
            return;
        }
    FAIL() << name << ".lng not found";
}

struct FrequencyLine {
    const char* language;
    int mhz;
    const char* shown;
};

TEST(ProcessorWindowTest, FrequencyLineNamesAFigureOrSaysUnknown)
{
    const FrequencyLine lines[] = {
        {"English", 3200, "Frequency: 3200 MHz"},
        {"English", 0, "Frequency: unknown"},
        {"Russian", 2096, "Частота: 2096 МГц"},
        {"Russian", 0, "Частота: неизвестна"},
    };
    // The language is loaded anew for each row, so no row depends on the one before it.
    for (const FrequencyLine& line : lines) {
        LoadLanguageNamed(line.language);
        EXPECT_EQ(CTestDlg::FrequencyText(line.mhz), line.shown) << line.language << ", " << line.mhz;
    }
    // The loaded language is global and would otherwise stay in force for later tests.
    ResetLanguages();
}

}  // namespace
