#include "plugins/asio/CompletionSender.h"

#include "platform/notify/NotifyMessages.h"

#include <cerrno>

CompletionSender::CompletionSender() { sem_init(&wake_, 0, 0); }

CompletionSender::~CompletionSender()
{
    Stop();
    sem_destroy(&wake_);
}

void CompletionSender::Start(NotifyHandle window)
{
    if (thread_.joinable())
        return;
    window_ = window;
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
}

void CompletionSender::Stop()
{
    if (!thread_.joinable())
        return;
    stopping_ = true;
    sem_post(&wake_);
    thread_.join();
}

void CompletionSender::Raise(bool play, bool record)
{
    if (!play && !record)
        return;
    if (play)
        play_.fetch_add(1);
    if (record)
        record_.fetch_add(1);
    sem_post(&wake_);
}

void CompletionSender::SendRaised()
{
    for (int n = play_.exchange(0); n > 0; --n)
        SendNotifyMessage(window_, MM_WOM_DONE, 0, 0);
    for (int n = record_.exchange(0); n > 0; --n)
        SendNotifyMessage(window_, MM_WIM_DATA, 0, 0);
}

void CompletionSender::Run()
{
    for (;;) {
        while (sem_wait(&wake_) != 0 && errno == EINTR) {
        }
        SendRaised();
        if (stopping_)
            return;
    }
}
