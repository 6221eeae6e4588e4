#pragma once
// For tests of code that reports through g_options.ReportError: every language entry reads
// "E<n>" while the object lives, so a captured message names its entry; the messages are
// collected instead of shown. Restores an empty language table and no message sink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"

namespace testsupport {

struct CapturedMessage {
    std::string text;
    std::string caption;
    unsigned flags = 0;
};

class CapturedMessages {
public:
    CapturedMessages()
    {
        ResetLanguages();
        for (int n = 0; n < kLanguageTextCount; ++n)
            names_.push_back("E" + std::to_string(n));
        for (int n = 0; n < kLanguageTextCount; ++n)
            LanguageTexts[n] = names_[static_cast<std::size_t>(n)].c_str();
        Install();
    }
    ~CapturedMessages()
    {
        GlobalOptions::SetMessageSink(nullptr);
        ResetLanguages();
    }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    // Installs the collecting sink again (after g_options.Reset(), which removes it).
    void Install()
    {
        GlobalOptions::SetMessageSink([this](const char* text, const char* caption, unsigned flags) {
            all.push_back({text, caption, flags});
            return IDOK;
        });
    }

    // Checks that every message so far had this caption and these flags.
    void ExpectAll(const std::string& caption, unsigned flags) const
    {
        for (const CapturedMessage& m : all) {
            EXPECT_EQ(m.caption, caption) << m.text;
            EXPECT_EQ(m.flags, flags) << m.text;
        }
    }

    // The texts of the messages so far.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const CapturedMessage& m : all)
            texts.push_back(m.text);
        return texts;
    }
    void Clear() { all.clear(); }

    std::vector<CapturedMessage> all;

private:
    std::vector<std::string> names_;
};

}  // namespace testsupport
