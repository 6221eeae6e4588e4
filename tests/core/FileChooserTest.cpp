/*
 * Drives CXDlg2 without a window: a scripted backend plays the chooser, and the recent-folder list
 * is checked through the profile. DoModal puts the stored list into the request, hands it to the
 * backend and, on answer 1, moves the folder of the first path to the front of Dir1 to Dir8. The
 * backend, the profile and XDG_CONFIG_HOME are process-wide, so SetUp and TearDown reset them
 * around each test.
 */
#include "core/FileChooser.h"

#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The cut falls at the last slash of either kind. After a root the separator stays: "/file.wav"
// gives "/", while "/a/file.wav" gives "/a". A bare name has no folder and gives an empty string.
TEST(GetDirectoryOfPath, CutsAtTheLastSeparatorAndKeepsRoots)
{
    struct Row {
        const char* path;
        const char* folder;
    };
    const Row rows[] = {
        {"/home/u/file.wav", "/home/u"},
        {"/a/file.wav", "/a"},
        {"/file.wav", "/"},
        {"file.wav", ""},
        {"", ""},
        {"C:\\file.wav", "C:\\"},
        {"C:\\Data\\file.wav", "C:\\Data"},
        {"C:/file.wav", "C:/"},
        {"\\file.wav", "\\"},
        {"/mixed\\sep/file", "/mixed\\sep"},
        {"/home/u/", "/home/u"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GetDirectoryOfPath(r.path), r.folder) << r.path;
}

// Runs a CXDlg2 against a scripted chooser and a profile in a fresh XDG_CONFIG_HOME.
class FileChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProfile();
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        SetProfileProgram("Quon6");
    }
    void TearDown() override
    {
        // The installed lambda may refer to this fixture and to locals of the test, so it must not
        // outlive them.
        SetFileChooserBackend(nullptr);
        ResetProfile();
        unsetenv("XDG_CONFIG_HOME");
    }
    // Accepts paths in a fresh dialog; returns DoModal's result.
    int Accept(std::vector<std::string> paths, std::uint32_t flags = OFN_HIDEREADONLY)
    {
        // The lambda holds paths by reference, so it is valid only until Accept returns; each call
        // installs a new one. Answer 1 means accepted, and the filter index is passed back
        // unchanged.
        SetFileChooserBackend([&](const FileChooserRequest& r) {
            lastRequest = r;
            return FileChooserAnswer{1, paths, r.filterIndex};
        });
        CXDlg2 dialog(true, "wav", "", flags, "WAV files (*.wav)|*.wav||", nullptr);
        return dialog.DoModal();
    }
    static std::vector<std::string> StoredList()
    {
        std::vector<std::string> list;
        for (int n = 1; n <= 8; ++n)
            list.push_back(GetProfileString("MRU folders", "Dir" + std::to_string(n), ""));
        // Only trailing blanks go: a gap between two stored folders stays in the list as an empty
        // string, so a misplaced entry shows.
        while (!list.empty() && list.back().empty())
            list.pop_back();
        return list;
    }

    testsupport::TempDir config;
    FileChooserRequest lastRequest;
};

TEST_F(FileChooserTest, TheProfileLivesUnderTheConfigFolder)
{
    EXPECT_EQ(ProfilePath(), config.path() / "Corvatone" / "Quon6.ini");
}

TEST_F(FileChooserTest, AcceptedFilesRecordTheirFolderWithItsSeparator)
{
    struct Row {
        const char* path;
        const char* stored;
    };
    const Row rows[] = {
        {"/file.wav", "/"},
        {"/tmp/Data/file.wav", "/tmp/Data/"},
        {"C:\\file.wav", "C:\\"},
        {"C:\\Data\\file.wav", "C:\\Data\\"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Accept({r.path}), 1);
        EXPECT_EQ(GetProfileString("MRU folders", "Dir1", ""), r.stored) << r.path;
    }
}

TEST_F(FileChooserTest, NewestFirstWithoutDuplicatesComparedCaseSensitively)
{
    Accept({"/a/1.wav"});
    Accept({"/b/1.wav"});
    Accept({"/c/1.wav"});
    Accept({"/a/2.wav"});
    // The second visit to /a/ moves it from last place to the front instead of adding a fourth
    // entry.
    EXPECT_EQ(StoredList(), (std::vector<std::string>{"/a/", "/c/", "/b/"}));
    Accept({"/C/1.wav"});
    EXPECT_EQ(StoredList(), (std::vector<std::string>{"/C/", "/a/", "/c/", "/b/"}));
    Accept({"/b/9.wav"});
    EXPECT_EQ(StoredList(), (std::vector<std::string>{"/b/", "/C/", "/a/", "/c/"}));
}

TEST_F(FileChooserTest, NineFoldersKeepTheNewestEight)
{
    for (char c = '1'; c <= '9'; ++c)
        Accept({std::string("/f") + c + "/x.wav"});
    // /f1/, the oldest, falls off when the ninth folder arrives.
    EXPECT_EQ(StoredList(), (std::vector<std::string>{"/f9/", "/f8/", "/f7/", "/f6/", "/f5/", "/f4/", "/f3/", "/f2/"}));
    // An entry already listed moves to the front; nothing is dropped.
    Accept({"/f5/y.wav"});
    EXPECT_EQ(StoredList(), (std::vector<std::string>{"/f5/", "/f9/", "/f8/", "/f7/", "/f6/", "/f4/", "/f3/", "/f2/"}));
}

TEST_F(FileChooserTest, MultipleSelectionRecordsTheFolderOfTheFirstFile)
{
    EXPECT_EQ(Accept({"/first/1.wav", "/second/2.wav"}, OFN_ALLOWMULTISELECT), 1);
    EXPECT_EQ(StoredList(), std::vector<std::string>{"/first/"});
    EXPECT_TRUE(lastRequest.flags & OFN_ALLOWMULTISELECT);
}

TEST_F(FileChooserTest, TheDialogIsOfferedTheStoredListAndCancelChangesNothing)
{
    WriteProfileString("MRU folders", "Dir1", "/x/");
    WriteProfileString("MRU folders", "Dir3", "/z/");
    WriteProfileString("MRU folders", "Dir8", "/last/");
    SetFileChooserBackend([&](const FileChooserRequest& r) {
        lastRequest = r;
        return FileChooserAnswer{2, {}, 1};
    });
    CXDlg2 dialog(false, "png", "Spectrum", OFN_OVERWRITEPROMPT, "PNG files (*.png)|*.png||", nullptr);
    dialog.SetInitialFolder("/x/");
    dialog.SetTitle("Save graph");
    EXPECT_EQ(dialog.DoModal(), 2);
    // The numbers 1, 3 and 8 leave gaps, which the offered list closes up.
    EXPECT_EQ(lastRequest.recentFolders, (std::vector<std::string>{"/x/", "/z/", "/last/"}));
    // The initial folder /x/ is the first entry of the list, hence selection 0.
    EXPECT_EQ(dialog.RecentSelection(), 0);
    EXPECT_FALSE(lastRequest.openDialog);
    EXPECT_EQ(lastRequest.defaultExtension, "png");
    EXPECT_EQ(lastRequest.fileName, "Spectrum");
    EXPECT_EQ(lastRequest.initialFolder, "/x/");
    EXPECT_EQ(lastRequest.title, "Save graph");
    // The dialog adds OFN_EXPLORER to the caller's flags.
    EXPECT_EQ(lastRequest.flags, OFN_OVERWRITEPROMPT | OFN_EXPLORER);
    EXPECT_TRUE(dialog.GetPathName().empty());
    // Writing the closed-up list back on cancel would have put /z/ into Dir2.
    EXPECT_EQ(GetProfileString("MRU folders", "Dir2", "unset"), "unset");
}

TEST_F(FileChooserTest, AnEmptyProfileGivesAnEmptyListWithNothingSelected)
{
    CXDlg2 dialog(true, "wav", "", 0, "", nullptr);
    dialog.LoadMru();
    EXPECT_TRUE(dialog.RecentFolders().empty());
    EXPECT_EQ(dialog.RecentSelection(), -1);
}

TEST_F(FileChooserTest, WithoutChooserDoModalCancelsAndWritesNothing)
{
    CXDlg2 dialog(true, "wav", "", 0, "", nullptr);
    EXPECT_EQ(dialog.DoModal(), 2);
    // Not even an empty profile file may appear when nothing was chosen.
    EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
}

TEST_F(FileChooserTest, ChosenPathPartsAndFilterIndex)
{
    // The dot in the folder run.1 must not be taken for the start of the extension.
    SetFileChooserBackend([](const FileChooserRequest&) { return FileChooserAnswer{1, {"/data/run.1/Result.sav"}, 2}; });
    CXDlg2 dialog(true, "sav", "", 0, "Results|*.sav|All|*.*||", nullptr);
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.GetPathName(), "/data/run.1/Result.sav");
    EXPECT_EQ(dialog.GetFileName(), "Result.sav");
    EXPECT_EQ(dialog.GetFileExt(), "sav");
    EXPECT_EQ(dialog.GetFilterIndex(), 2);
}

}  // namespace
