#pragma once
// A sequence of stream opens and closes on the chosen play and record devices (the supported-modes
// probe), run as one job on a thread of its own: dozens of calls that each come back in a blink
// would otherwise keep the windows from their events for seconds. The plug-ins of both devices
// take no other call while the job runs. The user-interface thread waits with its windows
// answering and taking input (the caller disables what must not act and offers a Cancel). A job
// whose call in progress has not come back within kPluginAnswerBound is left: it stops at its
// next step, and what it holds open is closed when that call is back.
#include "core/AudioFormat.h"
#include "plugins/PluginApi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct DevicePluginTable;
class CSoundManager;

// What the job may do, on the job's thread. Each call is one step of the job.
class DeviceJobCalls {
public:
    // The selected device's OpenWavePlay / OpenWaveRec with `format` (bytesPerSample set here);
    // 1 when it opened. With no such device: 0.
    int OpenPlay(AudioFormat format);
    int ClosePlay();
    int OpenRec(AudioFormat format);
    int CloseRec();
    // The user cancelled, or the wait gave up on the job: it returns at once.
    bool Cancelled() const;
    // Shown in the caller's progress window.
    void SetPercent(int percent);

private:
    friend class DeviceJobRunner;
    struct Shared;
    // One open (or close) on the play (or record) device.
    int Step(bool play, bool open, AudioFormat format);
    struct Side {
        DevicePluginTable* plugin = nullptr;
        std::int32_t deviceId = 0;
    };
    Side play_;
    Side record_;
    std::int32_t tryExtensible_ = 1;
    std::shared_ptr<Shared> shared_;
};

enum class DeviceJobEnd {
    Done,         // the job ran to its end (or stopped for its own reasons)
    Cancelled,    // the user cancelled it
    NotAnswered,  // a call was not back in time: the job was left
    Refused,      // a plug-in was busy with a call left running before: nothing ran
};

// Runs job(calls) as described above. `cancel` is read on the user-interface thread while it
// waits (set by the window's Cancel); `percent` runs there whenever the job's percent changes.
// A device whose plug-in did not answer (left, or telling that its server leaves an open
// waiting) is named in the sound manager's notAnswering.
DeviceJobEnd RunDeviceJob(CSoundManager& sm, const std::function<void(DeviceJobCalls&)>& job,
                          const std::atomic<bool>& cancel, const std::function<void(int)>& percent);
