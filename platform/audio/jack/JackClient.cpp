#include "platform/audio/jack/JackClient.h"

#include "platform/audio/ServerAnswer.h"
#include "platform/audio/jack/JackServerProcess.h"
#include "platform/audio/jack/JackServerSocket.h"
#include "platform/audio/StuckThreads.h"

#include <jack/jack.h>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

namespace {

// The server's complaints when it cannot be reached go nowhere: the caller reports the failure.
void Quiet(const char*) {}

// libjack keeps process-wide state built by its static constructors, and its objects are not
// released when it is unloaded: it stays loaded for the life of the process, as if the program
// linked it. Pinned while the module that links it loads, never later: a JACK thread cancelled
// inside the dynamic loader (a client the server refused) can leave the loader's lock taken for
// good, and a later dladdr or dlopen would wait on it for ever.
struct JackLibraryPin {
    JackLibraryPin()
    {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&jack_client_open), &info) != 0 && info.dli_fname)
            dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
};
const JackLibraryPin g_jackLibraryPin;

// Servers with an open left waiting for their answer: a second open would only wait too, so it
// fails at once until the first comes back (the server went on or away); see ServerAnswer.h.
bool Unanswered(const std::string& server) { return ServerKeyNotAnswering(server); }

void SetUnanswered(const std::string& server, bool waiting) { serveranswer::Mark(server, waiting); }

struct PortListDeleter {
    void operator()(const char** list) const { jack_free(static_cast<void*>(list)); }
};
using PortList = std::unique_ptr<const char*, PortListDeleter>;

std::vector<std::string> PhysicalPorts(jack_client_t* client, unsigned long flags, int maxChannels)
{
    std::vector<std::string> names;
    const PortList list(jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags | JackPortIsPhysical));
    for (const char** p = list.get(); p && *p && static_cast<int>(names.size()) < maxChannels; ++p)
        names.emplace_back(*p);
    return names;
}

JackLatency LatencyOf(jack_client_t* client, const std::string& portName, jack_latency_callback_mode_t mode)
{
    JackLatency latency;
    if (jack_port_t* port = jack_port_by_name(client, portName.c_str())) {
        jack_latency_range_t range{0, 0};
        jack_port_get_latency_range(port, mode, &range);
        latency.min = range.min;
        latency.max = range.max;
    }
    return latency;
}

// libjack takes a reply cut short (end-of-file) for a whole one when errno holds EAGAIN from
// before: the calls that may be cut start with errno clear.
void ClearErrno() { errno = 0; }

// A call that takes libjack's process-wide lock (an open or a close), made by a thread of ours:
// left waiting inside it on a server that does not answer, it would hold every other open and
// close of the process. Its wait is then cut (see CutJackServerCall) and it fails at once.
struct LockedCall {
    std::atomic<pid_t> thread{0};
    std::atomic<bool> inside{false};

    // On the calling thread, just before the call.
    void Enter()
    {
        thread = gettid();
        inside = true;
    }
    // The call has been left waiting; any thread.
    void Cut(const std::string& server) const
    {
        if (inside)
            CutJackServerCall(server, thread);
    }
};

}  // namespace

struct JackClient::Handle {
    std::string server;
    jack_client_t* client = nullptr;
    // Deactivating takes no lock of libjack's: a close left waiting there is not cut (the server,
    // answering again, must see the client leave its graph, or its cycles wait on it).
    std::shared_ptr<LockedCall> closing = std::make_shared<LockedCall>();
    bool active = false;
    std::vector<jack_port_t*> inputs;
    std::vector<jack_port_t*> outputs;
    std::atomic<ProcessFn> process{nullptr};
    std::atomic<LostFn> lost{nullptr};
    void* context = nullptr;
    std::atomic<bool> gone{false};
    std::atomic<std::uint32_t> xruns{0};
    std::atomic<int> inCallback{0};  // callbacks of JACK's threads running into the owner

    ~Handle()
    {
        if (active)
            jack_deactivate(client);
        if (client) {
            closing->Enter();
            ClearErrno();
            jack_client_close(client);
        }
    }

    // Ends the callbacks into the owner: none starts after this, none runs when it returns
    // (they never block, so the wait is short).
    void CutOff()
    {
        process.store(nullptr);
        lost.store(nullptr);
        while (inCallback.load() != 0)
            std::this_thread::yield();
    }

    static int OnProcess(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<Handle*>(arg);
        self->inCallback.fetch_add(1);
        if (const ProcessFn process = self->process.load())
            process(self->context, frames);
        else
            self->Silence(frames);  // a client being closed plays nothing
        self->inCallback.fetch_sub(1);
        return 0;
    }

    void Silence(jack_nframes_t frames)
    {
        for (jack_port_t* port : outputs)
            if (void* buffer = jack_port_get_buffer(port, frames))
                std::memset(buffer, 0, frames * sizeof(float));
    }

    static int OnXrun(void* arg)
    {
        static_cast<Handle*>(arg)->xruns.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }

    // JACK's thread that watches the server connection.
    static void OnShutdown(jack_status_t, const char*, void* arg)
    {
        auto* self = static_cast<Handle*>(arg);
        self->inCallback.fetch_add(1);
        const LostFn lost = self->lost.load();
        if (!self->gone.exchange(true) && lost)
            lost(self->context);
        self->inCallback.fetch_sub(1);
    }
};

JackClient::JackClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

// Closing waits for the server's answer: a server that has stopped answering would hold the
// caller for as long as it stays so. The close runs on a thread of its own, which is left to
// finish by itself (owning the client) when the server does not answer in time; left inside
// libjack's lock, its wait is cut.
JackClient::~JackClient()
{
    handle_->CutOff();
    const std::string server = handle_->server;
    const std::shared_ptr<LockedCall> closing = handle_->closing;
    if (!RunWithin([handle = std::move(handle_)]() mutable { handle.reset(); }, kStuckThreadWait))
        closing->Cut(server);
}

// The open runs on a thread of its own: a server that is stopped or hung never answers. It is
// asked through libjack only once it has taken a connection of ours (see JackServerSocket.h): an
// open waiting inside libjack holds every other open and close of the process. Not back within
// kServerAnswerWait, the open is left to finish by itself; left inside libjack (the server
// stopped answering after taking the connection), its wait is cut and it fails at once. A client
// it gets then is closed by that thread.
std::unique_ptr<JackClient> JackClient::Open(const std::string& server, const char* clientName, int maxChannels)
{
    // A stopped server is not asked: its open would hold every JACK open of the process.
    if (NotAnswering(server))
        return nullptr;
    struct Attempt {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool left = false;
        LockedCall call;
        std::unique_ptr<JackClient> client;
    };
    auto attempt = std::make_shared<Attempt>();
    BoundedThread opener([attempt, server, name = std::string(clientName), maxChannels] {
        WaitUntilJackServerTakesConnections(server);
        bool ask = false;
        {
            const std::lock_guard lock(attempt->mutex);
            ask = !attempt->left;
            if (ask)
                attempt->call.Enter();
        }
        std::unique_ptr<JackClient> client = ask ? OpenNow(server, name.c_str(), maxChannels) : nullptr;
        std::unique_lock lock(attempt->mutex);
        if (attempt->left) {
            lock.unlock();
            SetUnanswered(server, false);  // it answers again: the next open may ask it
            client.reset();
            return;
        }
        attempt->client = std::move(client);
        attempt->done = true;
        attempt->ended.notify_all();
    });
    bool answered = true;
    {
        std::unique_lock lock(attempt->mutex);
        if (!attempt->ended.wait_for(lock, kServerAnswerWait, [&] { return attempt->done; })) {
            attempt->left = true;
            answered = false;
            SetUnanswered(server, true);
        }
    }
    if (!answered) {
        attempt->call.Cut(server);
        opener.JoinWithin(std::chrono::milliseconds(0));  // left running
        return nullptr;
    }
    opener.Join();
    return std::move(attempt->client);
}

bool JackClient::NotAnswering(const std::string& server)
{
    return Unanswered(server) || JackServerProcessStopped(server);
}

std::unique_ptr<JackClient> JackClient::OpenNow(const std::string& server, const char* clientName, int maxChannels)
{
    jack_set_error_function(&Quiet);
    jack_set_info_function(&Quiet);
    auto handle = std::make_unique<Handle>();
    handle->server = server;
    jack_status_t status{};
    ClearErrno();
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    handle->client = jack_client_open(clientName, options, &status, server.c_str());
    if (!handle->client)
        return nullptr;
    std::unique_ptr<JackClient> client(new JackClient(std::move(handle)));
    if (!client->MakePorts(maxChannels))
        return nullptr;
    return client;
}

bool JackClient::MakePorts(int maxChannels)
{
    jack_client_t* c = handle_->client;
    inputNames_ = PhysicalPorts(c, JackPortIsOutput, maxChannels);
    outputNames_ = PhysicalPorts(c, JackPortIsInput, maxChannels);
    for (std::size_t i = 0; i < inputNames_.size(); ++i) {
        const std::string name = "in_" + std::to_string(i + 1);
        jack_port_t* port = jack_port_register(c, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!port)
            return false;
        handle_->inputs.push_back(port);
    }
    for (std::size_t i = 0; i < outputNames_.size(); ++i) {
        const std::string name = "out_" + std::to_string(i + 1);
        jack_port_t* port = jack_port_register(c, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!port)
            return false;
        handle_->outputs.push_back(port);
    }
    return true;
}

bool JackClient::Start(ProcessFn process, LostFn lost, void* context)
{
    if (handle_->active || !process)
        return false;
    handle_->context = context;
    handle_->process = process;
    handle_->lost = lost;
    jack_client_t* c = handle_->client;
    jack_on_info_shutdown(c, &Handle::OnShutdown, handle_.get());
    if (jack_set_process_callback(c, &Handle::OnProcess, handle_.get()) != 0 ||
        jack_set_xrun_callback(c, &Handle::OnXrun, handle_.get()) != 0 || jack_activate(c) != 0)
        return false;
    handle_->active = true;
    for (std::size_t i = 0; i < inputNames_.size(); ++i)
        jack_connect(c, inputNames_[i].c_str(), jack_port_name(handle_->inputs[i]));
    for (std::size_t i = 0; i < outputNames_.size(); ++i)
        jack_connect(c, jack_port_name(handle_->outputs[i]), outputNames_[i].c_str());
    return true;
}

bool JackClient::Lost() const { return handle_->gone.load(); }

std::uint32_t JackClient::XrunCount() const { return handle_->xruns.load(std::memory_order_relaxed); }

std::uint32_t JackClient::SampleRate() const { return jack_get_sample_rate(handle_->client); }

std::uint32_t JackClient::BufferSize() const { return jack_get_buffer_size(handle_->client); }

std::uint32_t JackClient::LastFrameTime() const { return jack_last_frame_time(handle_->client); }

JackLatency JackClient::InputLatency() const
{
    return inputNames_.empty() ? JackLatency{} : LatencyOf(handle_->client, inputNames_[0], JackCaptureLatency);
}

JackLatency JackClient::OutputLatency() const
{
    return outputNames_.empty() ? JackLatency{} : LatencyOf(handle_->client, outputNames_[0], JackPlaybackLatency);
}

float* JackClient::InputBuffer(int channel, std::uint32_t frames) const
{
    return static_cast<float*>(jack_port_get_buffer(handle_->inputs[static_cast<std::size_t>(channel)], frames));
}

float* JackClient::OutputBuffer(int channel, std::uint32_t frames) const
{
    return static_cast<float*>(jack_port_get_buffer(handle_->outputs[static_cast<std::size_t>(channel)], frames));
}
