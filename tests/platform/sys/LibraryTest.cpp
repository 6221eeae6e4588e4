// Loading libraries by their classic names and finding their functions.
#include "platform/sys/Library.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

class LibraryTest : public ::testing::Test {
protected:
    // The folder set by SetLibraryFolder outlives the test that set it, so it is reset after each
    // one, even when an ASSERT ends the body early. The test that expects the program's own folder
    // depends on this.
    void TearDown() override { ResetLibraryFolder(); }
};

TEST_F(LibraryTest, DllNamesMapToSharedObjectsInTheLibraryFolder)
{
    SetLibraryFolder("/opt/quon");
    struct Case {
        const char* name;
        const char* path;
    };
    // The ending .dll is matched in any letter case and becomes .so, while other names keep their
    // ending; "dll" has no dot, so it is not taken for an ending. Only a name without a slash gets
    // the library folder in front.
    const Case cases[] = {
        {"MmeLink.dll", "/opt/quon/MmeLink.so"},
        {"KsLink.DLL", "/opt/quon/KsLink.so"},
        {"libTests.so", "/opt/quon/libTests.so"},
        {"plain", "/opt/quon/plain"},
        {"dll", "/opt/quon/dll"},
        {"sub/Wa.dll", "sub/Wa.so"},
        {"/abs/DsLink.Dll", "/abs/DsLink.so"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryPathFor(c.name), c.path) << c.name;
    SetLibraryFolder("/opt/quon/");
    EXPECT_EQ(LibraryPathFor("A.dll"), "/opt/quon/A.so");
}

TEST_F(LibraryTest, TheLibraryFolderIsTheProgramsFolder)
{
    // The test programs sit beside the deliverables.
    EXPECT_EQ(ProgramFolder(), testsupport::BinDir().string());
    EXPECT_EQ(LibraryPathFor("MmeLink.dll"), (testsupport::BinDir() / "MmeLink.so").string());
}

TEST_F(LibraryTest, LoadsFindsAndFrees)
{
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlopen), &info), 0);  // the C library's own path
    LibraryHandle lib = LoadLibrary(info.dli_fname);
    ASSERT_NE(lib, nullptr) << LastLibraryError();
    EXPECT_TRUE(LastLibraryError().empty());
    EXPECT_NE(GetProcAddress(lib, "strlen"), nullptr);
    EXPECT_EQ(GetProcAddress(lib, "NoSuchFunctionHere"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "strlen"), nullptr);
    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(LibraryTest, MissingLibraryFailsWithAReason)
{
    testsupport::TempDir dir;
    SetLibraryFolder(dir.path().string());
    EXPECT_EQ(LoadLibrary("MmeLink.dll"), nullptr);
    // The reason names the mapped file that was looked for, not the .dll name the caller gave.
    EXPECT_NE(LastLibraryError().find("MmeLink.so"), std::string::npos);
    EXPECT_EQ(LoadLibrary(""), nullptr);
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
}

TEST_F(LibraryTest, ErrorModeReadsBackWhatWasSet)
{
    const unsigned before = SetErrorMode(SEM_FAILCRITICALERRORS);
    // Each call returns the mode it replaces: this one reads back the set value while restoring
    // the earlier mode, and the next one shows that the restoring worked.
    EXPECT_EQ(SetErrorMode(before), SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetErrorMode(before), before);
}

}  // namespace
