#pragma once
// One client of one JACK server, standing for an opened low-latency driver: the server's physical
// capture ports are its input channels, its physical playback ports its output channels (at most
// maxChannels each way, in the server's order), each with a port of this client connected to it.
// Every sample is a 32-bit float; the buffer size and the rate are the server's.
//
// Threads: Open (which waits for the server on a thread of its own), Start and the destructor run
// on the caller's thread (the user-interface thread);
// the process function runs on JACK's process thread once per cycle, between Start and the
// destructor, and must never block. The lost function runs at most once, on a thread of JACK's,
// when the server goes away or drops the client; it must only signal (no lock, no wait, no call
// into JACK). When the destructor returns, neither function runs any more, and the client is
// closed, or (a server that does not answer within kStuckThreadWait) is being closed by a thread
// of its own that ends when the server answers or goes away.
//
// A server that does not answer holds only its own opens: one that takes no connection is not
// asked at all, and an open or close left waiting inside libjack's process-wide lock has its wait
// cut (see JackServerSocket.h), so that the lock is free for the other servers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct JackLatency {
    std::uint32_t min = 0;  // frames
    std::uint32_t max = 0;
};

class JackClient {
public:
    // Runs on the process thread with the cycle's length in frames.
    using ProcessFn = void (*)(void* context, std::uint32_t frames);
    // Runs on a JACK thread once the server has gone away or dropped the client.
    using LostFn = void (*)(void* context);

    // Connects to the named server without starting one. Null when the server cannot be reached,
    // the client's ports cannot be made, or the server has not answered within kServerAnswerWait
    // (then, until that open comes back, every open of that server is null at once; it comes back
    // once the server takes a connection, or at once when its wait inside libjack is cut).
    static std::unique_ptr<JackClient> Open(const std::string& server, const char* clientName, int maxChannels);
    // An open of the server is still waiting for its answer. Any thread.
    static bool NotAnswering(const std::string& server);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // Installs the process and lost functions, activates the client and connects its ports to the
    // physical ones. False (and nothing running) when the server refuses.
    bool Start(ProcessFn process, LostFn lost, void* context);
    // The server has gone away or dropped the client: no cycle comes any more. Any thread.
    bool Lost() const;
    // Xruns the server has reported since the client started (a cycle of its graph ran late).
    // Any thread; counted by a thread of JACK's without waiting.
    std::uint32_t XrunCount() const;

    std::uint32_t SampleRate() const;
    std::uint32_t BufferSize() const;
    // Frame time at the start of the current cycle (sample position).
    std::uint32_t LastFrameTime() const;
    // Capture latency of the first input channel, playback latency of the first output channel.
    JackLatency InputLatency() const;
    JackLatency OutputLatency() const;

    // Names of the physical ports behind the channels.
    const std::vector<std::string>& InputNames() const { return inputNames_; }
    const std::vector<std::string>& OutputNames() const { return outputNames_; }
    int InputCount() const { return static_cast<int>(inputNames_.size()); }
    int OutputCount() const { return static_cast<int>(outputNames_.size()); }

    // Process thread only: the channel's buffer of `frames` floats for this cycle.
    float* InputBuffer(int channel, std::uint32_t frames) const;
    float* OutputBuffer(int channel, std::uint32_t frames) const;

private:
    struct Handle;
    explicit JackClient(std::unique_ptr<Handle> handle);
    static std::unique_ptr<JackClient> OpenNow(const std::string& server, const char* clientName, int maxChannels);
    bool MakePorts(int maxChannels);

    std::unique_ptr<Handle> handle_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
};
