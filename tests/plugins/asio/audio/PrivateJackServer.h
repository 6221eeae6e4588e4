#pragma once
// A JACK server of the test's own on the dummy back-end, started as scripts/audio-servers-start.sh
// starts the shared ones, for tests that kill or restart a server: started and ended by PID,
// ready once a client can connect; it ends with the test process whatever happens.
// The name is the tag and a checksum of the working folder (the build's bin folder): runs from
// other builds differ, and a run of this build takes the same names again. JACK's registry of
// servers keeps the entry of a killed server until a server of the same name starts, and holds
// only eight: a new name at every start would fill it after a few killed servers. Two are the
// shared servers of scripts/audio-servers-start.sh; the tests share a few tags between them
// ("loss", "rate", "props", "second"), at most six in all.
#include "tests/plugins/asio/audio/RequestThreadHold.h"

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace jacktest {

class PrivateJackServer {
public:
    explicit PrivateJackServer(const std::string& tag) : name_("quon" + tag + FolderChecksum()) {}
    ~PrivateJackServer() { End(SIGKILL); }
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    const std::string& Name() const { return name_; }

    // Starts the server at `rate` (one running before is killed first); true once a client
    // connects, false when it did not within about ten seconds. The server's physical ports are
    // `capture` system:capture_N and `playback` system:playback_N ports, then the loop's
    // loopback:capture_1/2 and loopback:playback_1/2.
    bool Start(int rate, int capture = 2, int playback = 2)
    {
        End(SIGKILL);
        const std::string rateText = std::to_string(rate);
        const std::string captureText = std::to_string(capture);
        const std::string playbackText = std::to_string(playback);
        const char* argv[] = {"jackd", "--no-realtime", "--sync", "-n", name_.c_str(), "-L", "2", "-d", "dummy",
                              "-r", rateText.c_str(), "-p", "1024", "-C", captureText.c_str(), "-P",
                              playbackText.c_str(), nullptr};
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The server ends with the test, also when the test is killed or aborts.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execvp("jackd", const_cast<char**>(argv));
            _exit(127);
        }
        if (pid_ < 0)
            return false;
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
    // SIGSTOP: the server keeps its clients and runs no cycle, as a hung server does, until
    // Continue.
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
    // Its request thread held (see RequestThreadHold.h): the process runs on, and the server
    // answers no client until AnswerAgain, as a server whose request thread hung. False when that
    // cannot be done here (ptrace refused).
    bool HangRequests() { return pid_ > 0 && requests_.Hold(pid_); }
    // Any thread.
    void AnswerAgain() { requests_.Release(); }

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
    static std::string FolderChecksum()
    {
        char folder[4096] = {};
        if (!getcwd(folder, sizeof folder - 1))
            return "0";
        return std::to_string(std::hash<std::string>{}(folder) % 1000000007u);
    }

    void End(int signal)
    {
        if (pid_ <= 0)
            return;
        requests_.Release();  // a thread still traced would keep the process from being reaped
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string name_;
    pid_t pid_ = -1;
    RequestThreadHold requests_;
};

}  // namespace jacktest
