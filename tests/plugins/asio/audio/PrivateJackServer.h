#pragma once
// A JACK server of the test's own on the dummy back-end, started as scripts/audio-servers-start.sh
// starts the shared ones, for tests that kill or restart a server: started and ended by PID,
// ready once a client can connect. The name carries the process id, so parallel runs differ.
#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace jacktest {

class PrivateJackServer {
public:
    explicit PrivateJackServer(const std::string& tag) : name_("quon" + tag + std::to_string(getpid())) {}
    ~PrivateJackServer() { End(SIGKILL); }
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    const std::string& Name() const { return name_; }

    // Starts the server at `rate` (one running before is killed first); true once a client
    // connects, false when it did not within about ten seconds.
    bool Start(int rate)
    {
        End(SIGKILL);
        const std::string rateText = std::to_string(rate);
        const char* argv[] = {"jackd", "--no-realtime", "--sync", "-n", name_.c_str(), "-L", "2", "-d", "dummy",
                              "-r", rateText.c_str(), "-p", "256", nullptr};
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "jackd", &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        for (int i = 0; i < 200; ++i) {
            if (Reachable())
                return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // SIGKILL: the server vanishes without a word to its clients.
    void Kill() { End(SIGKILL); }

    bool Reachable() const
    {
        jack_status_t status{};
        jack_client_t* probe = jack_client_open("quon-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                                &status, name_.c_str());
        if (!probe)
            return false;
        jack_client_close(probe);
        return true;
    }

private:
    void End(int signal)
    {
        if (pid_ <= 0)
            return;
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string name_;
    pid_t pid_ = -1;
};

}  // namespace jacktest
