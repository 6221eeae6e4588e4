#pragma once
// Playback through a PulseAudio server as a device plug-in (play only). The devices are the
// server's default sink ("Default output") and every sink by its description, with the sink's
// name after it where descriptions repeat ("Null Output (loop48)"); a device record's name is the
// sink's name, which stays the same when other sinks come or go ("loop48"; the default sink's
// record keeps "Default output"), so a stored device is found again. A playback converts the
// whole signal, holds it, and lets one stream (the "buffer", kept for further playbacks of the
// same size) play it; the buffer's stop notification (drain completion, the failure of the
// stream when the server or the sink goes away, or the stop of FinishPlay) sets an event, and a
// waiter thread started for each playback sends MM_WOM_DONE. After a failed playback
// PlayFinished answers 0, so the host tells the user that the device failed. Every member runs
// on the host's user-interface thread.
#include "platform/audio/pulse/PulsePlayback.h"
#include "plugins/PluginApi.h"
#include "plugins/dsound/DsStopEvent.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class DsLink {
public:
    DsLink() = default;
    ~DsLink();
    DsLink(const DsLink&) = delete;
    DsLink& operator=(const DsLink&) = delete;

    // Lists the sinks (through a connection of its own, closed again). 1.
    std::int32_t Init(NotifyHandle window);
    // Closes the playback side and forgets the sinks: no thread and no server connection is left.
    std::int32_t DeInit();
    std::int32_t GetPlayDeviceOf() const { return static_cast<std::int32_t>(sinks_.size()); }
    std::int32_t GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info) const;

    // Connects to the server for sink deviceId (when not connected yet) and keeps the stream
    // format (extensible speaker order when tryExtensible's low byte is set).
    std::int32_t OpenWavePlay(std::int32_t deviceId, const AudioFormat* format, std::int32_t tryExtensible);
    // Ends a playback without a message, drops the buffer and the connection.
    std::int32_t CloseWavePlay();
    std::int32_t StartPlay(const CWaveformData* signal, const AudioFormat* format);
    // Stops a running playback (its waiter sends MM_WOM_DONE) and joins the waiter.
    std::int32_t FinishPlay();
    // After MM_WOM_DONE: 0 when the playback ended because its stream failed, else 1.
    std::int32_t PlayFinished() const;
    // kCallStreamDropouts: the underflows of the last playback (StreamDropouts).
    // kCallListNotAnswered: whether Init reached no server. Other codes do nothing. Returns 0.
    std::int32_t Call(std::int32_t code, void* record) const;

    // For tests: the buffer (stream) the last playback used, null when none.
    const PulseBuffer* Buffer() const { return buffer_.get(); }

private:
    // Ends the waiter: after it has sent (natural end) or, with the event closed, without a send.
    void JoinWaiter();
    void DropEvent();

    NotifyHandle window_ = nullptr;
    std::vector<PulseSink> sinks_;
    std::unique_ptr<PulseConnection> connection_;
    std::string sink_;         // of the open device
    StreamFormat format_;      // of the open device; bytesPerSample 0 when nothing can play
    int code_ = 0;             // format code of the open device
    std::unique_ptr<PulseBuffer> buffer_;
    XrunSnapshot playXruns_;  // of the last playback, once its buffer has gone
    std::unique_ptr<DsStopEvent> event_;
    std::vector<std::uint8_t> data_;  // the converted signal the buffer plays
    std::thread waiter_;
};
