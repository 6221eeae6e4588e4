#pragma once
// Runs a piece of code in a child process that is killed when it takes longer than a time limit,
// for code that must never block (opening a pipe, reading a device). The child's result comes
// back as its exit code; what the code changes in the child's memory is lost with it.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

namespace testsupport {

enum class Finished { kTrue, kFalse, kTimedOut };

// kTrue or kFalse as `work` returned in the child; kTimedOut when it had not returned after
// `seconds` (the child is then killed).
template <class Work>
Finished WithinSeconds(int seconds, Work work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return Finished::kTimedOut;
    if (child == 0)
        ::_exit(work() ? 0 : 1);
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Finished::kTrue : Finished::kFalse;
        const timespec tick{0, 10'000'000};
        ::nanosleep(&tick, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return Finished::kTimedOut;
}

}  // namespace testsupport
