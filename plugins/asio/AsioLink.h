#pragma once
// The low-latency driver host as a device plug-in, over JACK: every JACK server offered (see
// platform/audio/jack/JackServers.h) is one play device and one record device. One server at a
// time is open, shared through a user count by the play side, the record side and the host's
// properties window. Samples move between the transfer slots and the server's ports in the
// process callback; the channel routes are set through Call, not per stream.
//
// Threads: every member but the process callback runs on the host's user-interface thread. The
// completion messages that the callback raises go out from the sender's thread while a client is
// open; FinishPlay and FinishRec send them from the caller's thread, so the host's handler runs
// nested in those calls.
//
// A server that goes away (or drops the client) while streams run ends them: each running
// stream's completion message goes out at once, and PlayFinished, FinishRec and any further start
// report the failure (0) until the client has been closed. The server's lost callback only takes
// the stream flags and wakes the sender. A server that stops running cycles without going away
// (stopped, or hung) while a stream runs counts as gone after kStreamStallLimit: the sender's
// watch sees the cycle count stand still and ends the streams the same way.
//
// Every xrun the server reports while a stream runs is kept with the stream's position (see
// AsioTransfer) and answered to kCallStreamDropouts.
#include "platform/audio/jack/JackClient.h"
#include "plugins/PluginApi.h"
#include "plugins/asio/AsioTransfer.h"
#include "plugins/asio/CompletionSender.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AsioLink {
public:
    AsioLink() = default;
    ~AsioLink();
    AsioLink(const AsioLink&) = delete;
    AsioLink& operator=(const AsioLink&) = delete;

    std::int32_t Init(NotifyHandle window);
    // Closes the server's client (no JACK thread of the plug-in runs afterwards) and frees every
    // slot; returns 0.
    std::int32_t DeInit();
    std::int32_t Call(std::int32_t code, void* record);
    std::int32_t DeviceCount() const { return static_cast<std::int32_t>(servers_.size()); }
    std::int32_t GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info);
    std::int32_t GetRecDeviceInfo(std::uint32_t index, DeviceInfo* info);

    std::int32_t OpenWavePlay(std::int32_t deviceId, const AudioFormat* format);
    std::int32_t CloseWavePlay();
    std::int32_t StartPlay(const CWaveformData* signal, const AudioFormat* format);
    std::int32_t FinishPlay();
    std::int32_t PlayFinished();

    std::int32_t OpenWaveRec(std::int32_t deviceId, const AudioFormat* format);
    std::int32_t CloseWaveRec();
    std::int32_t StartRec(std::int32_t frames);
    std::int32_t FinishRec();
    CWaveformData* RecFinished();

private:
    // One more user of server `index`. A stream open (strict) succeeds only when the server runs
    // at `rate`, has not gone away and no other server is open; the properties window's open and
    // the device query count a user even when the server cannot be reached, as the release that
    // follows expects. The channel names become the server's, or none when it cannot be reached.
    bool Acquire(std::int32_t index, std::int32_t rate, bool strict);
    void Release();
    // A stream side's open: the user it held given back, a new one taken (1) or not (0).
    std::int32_t OpenSide(bool* sideOpen, std::int32_t deviceId, std::int32_t rate);
    void CloseSide(bool* sideOpen);
    void CloseDriver();
    static void Process(void* context, std::uint32_t frames);
    void ProcessCycle(std::uint32_t frames);
    // JACK thread: the server has gone away. Takes the running streams' flags and raises their
    // messages; nothing else.
    static void ServerGone(void* context);
    // Sender thread, every watch interval: ends the running streams of a server that has run no
    // cycle for kStreamStallLimit.
    static void WatchCycles(void* context);
    // The open server has gone away or stalled since it was opened.
    bool ServerLost() const { return client_ && (client_->Lost() || stalled_.load()); }
    std::int32_t FillDeviceInfo(std::uint32_t index, std::int32_t flags, DeviceInfo* info);
    void SetRoutes(const AsioChannelRoute& r);
    // Routes outside the open server's channels fall back to the first two.
    void FitRoutesToServer();
    void FillChannelList(AsioChannelList* list) const;
    bool ValidIndex(std::int32_t index) const { return index >= 0 && index < DeviceCount(); }

    NotifyHandle window_ = nullptr;
    std::vector<std::string> servers_;

    std::unique_ptr<JackClient> client_;
    std::int32_t openServer_ = -1;
    std::int32_t users_ = 0;
    // The client the process callback reads: set before the client starts, cleared only after it
    // has been closed, so the callback never sees it change.
    const JackClient* cycleClient_ = nullptr;
    bool playOpen_ = false;     // the play side holds a user
    bool recOpen_ = false;      // the record side holds a user
    std::int32_t panelUsers_ = 0;  // users taken by Call 1, given back by Call 2
    // The channels of the server opened last (none when it could not be reached). Listed only
    // while that server is open; kept after it closes so that names handed out stay valid.
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;

    AsioChannelRoute routes_;
    AsioTransfer transfer_;
    CompletionSender sender_;  // runs while a client does
    std::atomic<std::uint64_t> cycles_{0};  // process cycles run, counted by the process thread
    std::atomic<bool> stalled_{false};      // the open server stopped running cycles
    std::uint32_t xrunsSeen_ = 0;           // the process thread's own: xruns of the client seen
    // The sender thread's own: the cycle count last seen and when it last moved.
    std::uint64_t watchedCycles_ = 0;
    std::chrono::steady_clock::time_point lastCycleSeen_{};
    AudioFormat recFormat_{};
};
