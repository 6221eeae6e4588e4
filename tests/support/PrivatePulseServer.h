#pragma once
// A short-lived private PulseAudio daemon of a test's own, started as scripts/audio-servers-start.sh
// starts the shared one (private XDG_RUNTIME_DIR and HOME, float null sinks, an anonymous unix
// socket), so that a test may kill it in the middle of a playback without disturbing the others.
// While the object lives, PULSE_SERVER points at it; the previous value comes back afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

extern char** environ;

namespace testsupport {

class PrivatePulseServer {
public:
    // One null sink per entry: its module arguments after "module-null-sink", e.g.
    // "sink_name=loop48 rate=48000" (format, channels and norewinds are added).
    explicit PrivatePulseServer(std::vector<std::string> sinks) : sinks_(std::move(sinks))
    {
        std::filesystem::create_directories(folder_.path() / "run");
        std::filesystem::create_directories(folder_.path() / "home");
        std::filesystem::permissions(folder_.path() / "run", std::filesystem::perms::owner_all);
        if (const char* old = std::getenv("PULSE_SERVER"))
            oldServer_ = old;
        setenv("PULSE_SERVER", Address().c_str(), 1);
    }
    ~PrivatePulseServer()
    {
        Kill();
        if (oldServer_)
            setenv("PULSE_SERVER", oldServer_->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    std::string Address() const { return "unix:" + (folder_.path() / "run" / "native").string(); }

    // Starts the daemon (again, after Kill) and waits until it answers; false when it does not
    // within 30 s (a guard against a hang on a loaded machine).
    bool Start()
    {
        const std::string run = (folder_.path() / "run").string();
        std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                         "--use-pid-file=no", "--realtime=no", "--high-priority=no",
                                         "--disable-shm=yes",  // as the shared one (audio-servers-start.sh)
                                         "--log-target=stderr", "--log-level=error"};
        for (const std::string& sink : sinks_) {
            args.push_back("-L");
            args.push_back("module-null-sink format=float32le channels=2 norewinds=1 " + sink);
        }
        args.push_back("-L");
        args.push_back("module-native-protocol-unix auth-anonymous=1 socket=" + run + "/native");
        std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + run, "HOME=" + (folder_.path() / "home").string()};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("HOME=", 0) != 0)
                env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const int spawned = posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::string probe = "PULSE_SERVER='" + Address() + "' pactl info >/dev/null 2>&1";
        while (std::chrono::steady_clock::now() < giveUp) {
            if (std::system(probe.c_str()) == 0)
                return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Stops the daemon (SIGSTOP): it keeps its connections and answers nothing, as a hung server
    // does, until Continue.
    void Stop()
    {
        if (pid_ > 0 && kill(pid_, SIGSTOP) == 0) {
            int status = 0;
            waitpid(pid_, &status, WUNTRACED);  // stopped when this returns
        }
    }
    void Continue()
    {
        if (pid_ > 0)
            kill(pid_, SIGCONT);
    }

    // Ends the daemon at once (SIGKILL), as a crash would, and reaps it.
    void Kill()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        std::filesystem::remove(folder_.path() / "run" / "native");
    }

private:
    std::vector<std::string> sinks_;
    TempDir folder_;
    pid_t pid_ = -1;
    std::optional<std::string> oldServer_;
};

}  // namespace testsupport
