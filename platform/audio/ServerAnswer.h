#pragma once
// Opens that wait on a sound server's answer (an ALSA PCM of a sound server, such as "pulse":
// opening it connects to the server), each bounded by kServerAnswerWait. An open not back by
// then is left to come back by itself on its own thread, which then releases what it opened;
// until it is back its key (the PCM's name) counts as not answering and every further open of
// that key fails at once. What does not answer is that one server: opens of other keys go on.
//
// Each module that includes this keeps its own list of keys. Any thread.
#include "platform/audio/StuckThreads.h"

#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>

namespace serveranswer {

// Built in place and never destroyed: an open left waiting may come back while the process exits.
struct Keys {
    std::mutex mutex;
    std::set<std::string> names;
};

inline Keys& Unanswered()
{
    alignas(Keys) static unsigned char storage[sizeof(Keys)];
    static Keys* keys = new (storage) Keys;
    return *keys;
}

inline void Mark(const std::string& key, bool waiting)
{
    Keys& k = Unanswered();
    const std::lock_guard lock(k.mutex);
    if (waiting)
        k.names.insert(key);
    else
        k.names.erase(key);
}

}  // namespace serveranswer

// An open of `key` is still waiting for its server's answer.
inline bool ServerKeyNotAnswering(const std::string& key)
{
    serveranswer::Keys& k = serveranswer::Unanswered();
    const std::lock_guard lock(k.mutex);
    return k.names.count(key) != 0;
}

// Runs open() (which owns what it touches, and releases what it opened when its result is not
// taken) on a thread of its own and waits up to `limit`. False, at once, when an earlier open of
// `key` still waits; false when this one is left waiting (the key then counts as not answering
// until it is back).
template <typename Fn>
bool OpenWithinServerWait(const std::string& key, Fn open,
                          std::chrono::milliseconds limit = kServerAnswerWait)
{
    if (ServerKeyNotAnswering(key))
        return false;
    struct State {
        std::mutex mutex;
        bool done = false;
        bool left = false;
    };
    auto state = std::make_shared<State>();
    BoundedThread thread([state, key, open = std::move(open)]() mutable {
        open();
        const std::lock_guard lock(state->mutex);
        state->done = true;
        if (state->left)
            serveranswer::Mark(key, false);
    });
    if (thread.JoinWithin(limit))
        return true;
    const std::lock_guard lock(state->mutex);
    if (state->done)
        return true;
    state->left = true;
    serveranswer::Mark(key, true);
    return false;
}
