// The program itself, started as a process: without any language file it says so and ends with
// exit code 1 before its window is shown.
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

TEST(ProgramStartTest, NoLanguageFileEndsWithTheMessageAndExitCodeOne)
{
    // A copy of the program in an empty folder: no Language folder beside it, none in the
    // working folder either.
    testsupport::TempDir folder;
    const std::filesystem::path program = folder.path() / "Quon6";
    std::filesystem::copy_file(testsupport::BinDir() / "Quon6", program);
    testsupport::TempDir config;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUON_SCRIPTED_BOXES", "1");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path().string()));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    process.start(QString::fromStdString(program.string()), {});
    ASSERT_TRUE(process.waitForStarted());
    // A guard against a hanging program, not a measurement.
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_NE(process.readAllStandardError().indexOf("Warning: Error load language file!"), -1);
    EXPECT_FALSE(std::filesystem::exists(config.path() / "Corvatone" / "Quon6.ini"));
}

}  // namespace
