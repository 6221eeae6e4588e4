// The shared library's outside: exactly its 21 entry points in the dynamic symbol table, and
// nothing needed but the C and C++ runtimes.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

// Runs the command through the shell and returns what it writes to standard output. The exit
// status from pclose is dropped by the deleter, so a tool that fails shows up only as missing
// text, which the callers' set comparison and minimum count then catch.
std::string CommandOutput(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string out;
    char buffer[4096];
    // Each read takes at most 4095 characters, so a longer line arrives in pieces that the append
    // joins again.
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        out += buffer;
    return out;
}

// Goes between single quotes in both shell commands, so the path must not contain a single quote
// itself.
const std::string kLibrary = QUON_TESTS_LIBRARY_PATH;

TEST(TestsLibraryFile, ExportsExactlyItsEntryPoints)
{
    const std::set<std::string> expected = {
        "CTGenerateOutput",     "CTAnalyzeInput",        "FRGenerateOutput",
        "FRAnalyzeInput",       "DRGenerateOutput",      "DRAnalyzeInput",
        "THDGenerateOutput",    "THDAnalyzeInput",       "IMDGenerateOutput",
        "IMDAnalyzeInput",      "NsGenerateOutput",      "NsAnalyzeInput",
        "FRSGenerateOutput",    "FRSAnalyzeInput",       "ImdSweptGenerateOutput",
        "ImdSweptAnalyzeInput", "ThdAcTellSize",         "ThdAcGenerateOutput",
        "ThdAcAnalyzeInput",    "MLSGenerateOutput",     "MLSAnalyzeInput",
    };
    // Without --defined-only the symbols imported from the runtimes would be listed too and would
    // break the exact comparison below.
    std::istringstream lines(CommandOutput("nm -D --defined-only '" + kLibrary + "'"));
    std::set<std::string> exported;
    std::string line;
    while (std::getline(lines, line)) {
        // "<address> <type> <name>"; every entry point is code (T).
        std::istringstream fields(line);
        std::string address;
        std::string type;
        std::string name;
        fields >> address >> type >> name;
        // Unexpected names are kept as well, so an accidental export fails the final comparison
        // just as a lost one does.
        exported.insert(name);
        if (expected.contains(name)) {
            EXPECT_EQ(type, "T") << name;
        }
    }
    EXPECT_EQ(exported, expected);
}

TEST(TestsLibraryFile, NeedsOnlyTheCAndCppRuntimes)
{
    std::set<std::string> allowed = {"libc.so.6", "libm.so.6", "libstdc++.so.6",
                                     "libgcc_s.so.1", "ld-linux-x86-64.so.2"};
#ifdef QUON_TESTS_SANITIZED
    // The sanitizer build brings its run-time libraries.
    allowed.insert({"libasan.so.8", "libubsan.so.1"});
#endif
    std::istringstream lines(CommandOutput("readelf -d '" + kLibrary + "'"));
    std::string line;
    // Counts the entries read, because empty output would skip the loop and leave nothing checked.
    int needed = 0;
    while (std::getline(lines, line)) {
        if (line.find("(NEEDED)") == std::string::npos)
            continue;
        const auto open = line.find('[');
        const auto close = line.find(']');
        // Has to stop the test: with no bracket, open + 1 would wrap to 0 and the name would be
        // cut from the wrong place.
        ASSERT_NE(open, std::string::npos) << line;
        // With '[' at 40 and ']' at 50 this takes 9 characters from 41, which is the length of
        // "libm.so.6".
        const std::string name = line.substr(open + 1, close - open - 1);
        EXPECT_TRUE(allowed.contains(name)) << name;
        ++needed;
    }
    EXPECT_GE(needed, 2); // at least libc and the C++ runtime were read
}

}  // namespace
