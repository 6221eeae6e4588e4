#pragma once
// Holds the request thread of a JACK server (the thread that takes the clients' connections and
// answers their requests, found waiting in poll) stopped under ptrace, the other threads
// running: the process is not stopped (its /proc state is not 'T'), its cycles go on, and no
// client gets an answer, as with a server whose request thread has deadlocked. ptrace's requests
// must come from the thread that attached, so a thread of the hold's own traces it until Release.
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jacktest {

class RequestThreadHold {
public:
    RequestThreadHold() = default;
    ~RequestThreadHold() { Release(); }
    RequestThreadHold(const RequestThreadHold&) = delete;
    RequestThreadHold& operator=(const RequestThreadHold&) = delete;

    // Holds the request thread of process `server`; true once it is held, false when it cannot be
    // told apart or ptrace is refused.
    bool Hold(pid_t server)
    {
        Release();
        std::promise<bool> held;
        std::future<bool> outcome = held.get_future();
        {
            const std::lock_guard lock(mutex_);
            released_ = false;
        }
        tracer_ = std::thread([this, server, held = std::move(held)]() mutable {
            const pid_t thread = RequestThread(server);
            bool ok = thread > 0 && ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) == 0;
            if (ok && (ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0 ||
                       waitpid(thread, nullptr, __WALL) != thread)) {
                ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
                ok = false;
            }
            held.set_value(ok);
            if (!ok)
                return;
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return released_; });
            ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
        });
        return outcome.get();
    }

    // Lets the thread go on (nothing when none is held). Any thread but the tracer.
    void Release()
    {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        if (tracer_.joinable())
            tracer_.join();
    }

private:
    static bool Polling(const std::string& task)
    {
        std::ifstream file(task + "/syscall");
        long number = -1;
        if (!(file >> number))
            return false;
#ifdef SYS_poll
        if (number == SYS_poll)
            return true;
#endif
        return number == SYS_ppoll;
    }

    // The one thread of the process waiting in poll; 0 when there is not exactly one (a thread
    // busy for a moment is looked at again).
    static pid_t RequestThread(pid_t server)
    {
        const std::string folder = "/proc/" + std::to_string(server) + "/task";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::vector<pid_t> polling;
            if (DIR* tasks = opendir(folder.c_str())) {
                while (const dirent* e = readdir(tasks))
                    if (e->d_name[0] != '.' && Polling(folder + "/" + e->d_name))
                        polling.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
                closedir(tasks);
            }
            if (polling.size() == 1)
                return polling[0];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = true;
    std::thread tracer_;
};

}  // namespace jacktest
