#include "engine/host/DeviceJob.h"

#include "engine/host/DevicePlugin.h"
#include "engine/host/PluginWorker.h"
#include "engine/host/SoundManager.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::int32_t BytesPerSample(std::int32_t formatCode) { return (formatCode == kFormatFloat32 ? 32 : formatCode) / 8; }

}  // namespace

// Between the job's thread and the waiting side.
struct DeviceJobCalls::Shared {
    std::atomic<bool> cancel{false};
    std::atomic<int> percent{0};
    std::atomic<std::uint64_t> percentsSet{0};  // SetPercent calls so far
    std::atomic<std::uint64_t> steps{0};
    std::atomic<bool> onRecord{false};  // the call in progress is on the record device
    std::atomic<bool> anyRefused{false};
    // A percent waits until the waiting side has shown it: the progress window follows the job
    // step by step, as when the calls ran on the user-interface thread.
    std::mutex shownMutex;
    std::condition_variable shownChanged;
    std::uint64_t shown = 0;  // percents shown so far
    // The job's thread only (the late step runs on it too).
    bool playOpen = false;
    bool recOpen = false;
};

int DeviceJobCalls::Step(bool play, bool open, AudioFormat format)
{
    const Side& side = play ? play_ : record_;
    if (!side.plugin)
        return 0;
    shared_->onRecord = !play;
    bool& isOpen = play ? shared_->playOpen : shared_->recOpen;
    std::int32_t result = 0;
    if (open) {
        format.bytesPerSample = BytesPerSample(format.formatCode);
        result = play ? side.plugin->OpenWavePlay(side.deviceId, &format, tryExtensible_)
                      : side.plugin->OpenWaveRec(side.deviceId, &format, tryExtensible_);
        isOpen = result != 0;
        shared_->anyRefused = shared_->anyRefused || !result;
    } else {
        result = play ? side.plugin->CloseWavePlay() : side.plugin->CloseWaveRec();
        isOpen = false;
    }
    ++shared_->steps;
    return result;
}

int DeviceJobCalls::OpenPlay(AudioFormat format) { return Step(true, true, format); }
int DeviceJobCalls::ClosePlay() { return Step(true, false, {}); }
int DeviceJobCalls::OpenRec(AudioFormat format) { return Step(false, true, format); }
int DeviceJobCalls::CloseRec() { return Step(false, false, {}); }

bool DeviceJobCalls::Cancelled() const { return shared_->cancel.load(); }

void DeviceJobCalls::SetPercent(int percent)
{
    shared_->percent = percent;
    const std::uint64_t set = ++shared_->percentsSet;
    std::unique_lock lock(shared_->shownMutex);
    shared_->shownChanged.wait(lock, [this, set] { return shared_->shown >= set || shared_->cancel.load(); });
}

// Builds the calls on the user-interface thread and hands them to the job's thread.
class DeviceJobRunner {
public:
    static DeviceJobEnd Run(CSoundManager& sm, const std::function<void(DeviceJobCalls&)>& job,
                            const std::atomic<bool>& cancel, const std::function<void(int)>& percent)
    {
        DeviceJobCalls calls;
        calls.shared_ = std::make_shared<DeviceJobCalls::Shared>();
        calls.tryExtensible_ = sm.tryExtensible;
        const DeviceInfo* playDevice = nullptr;
        const DeviceInfo* recDevice = nullptr;
        calls.play_.plugin = sm.PluginOfPlayDevice(static_cast<std::uint32_t>(sm.playFormat.deviceListIndex));
        calls.record_.plugin = sm.PluginOfRecDevice(static_cast<std::uint32_t>(sm.recordFormat.deviceListIndex));
        if (calls.play_.plugin) {
            playDevice = &sm.playDevices[static_cast<std::size_t>(sm.playFormat.deviceListIndex)];
            calls.play_.deviceId = playDevice->deviceId;
        }
        if (calls.record_.plugin) {
            recDevice = &sm.recordDevices[static_cast<std::size_t>(sm.recordFormat.deviceListIndex)];
            calls.record_.deviceId = recDevice->deviceId;
        }
        std::vector<PluginWorker*> workers;
        for (DevicePluginTable* p : {calls.play_.plugin, calls.record_.plugin})
            if (p)
                workers.push_back(&PluginWorkerOf(p));
        const std::shared_ptr<DeviceJobCalls::Shared> shared = calls.shared_;
        auto body = [calls, job]() mutable {
            job(calls);
            return 1;
        };
        // Back after the wait gave up: what the job holds open is closed on its own thread.
        auto late = [calls](std::int32_t) mutable {
            if (calls.shared_->playOpen)
                calls.ClosePlay();
            if (calls.shared_->recOpen)
                calls.CloseRec();
        };
        const PluginCallPtr started = PluginWorker::StartJoint(workers, body, late);
        if (!started) {
            for (const DeviceInfo* device : {playDevice, recDevice})
                if (device)
                    sm.notAnswering.assign(device->displayName, strnlen(device->displayName, sizeof device->displayName));
            return DeviceJobEnd::Refused;
        }
        // Each step resets the clock: the bound holds for one call, not for the whole job.
        std::uint64_t stepsSeen = 0;
        Clock::time_point lastStep = Clock::now();
        std::uint64_t percentsShown = 0;
        bool gaveUp = false;
        const auto ended = [&] {
            if (cancel.load() && !shared->cancel.exchange(true)) {
                { const std::lock_guard lock(shared->shownMutex); }
                shared->shownChanged.notify_all();
            }
            // The job waits for each percent it sets: one at a time, repeated ones too.
            if (const std::uint64_t set = shared->percentsSet.load(); set != percentsShown) {
                percentsShown = set;
                if (percent)
                    percent(shared->percent.load());
                {
                    const std::lock_guard lock(shared->shownMutex);
                    shared->shown = set;
                }
                shared->shownChanged.notify_all();
            }
            if (const std::uint64_t steps = shared->steps.load(); steps != stepsSeen) {
                stepsSeen = steps;
                lastStep = Clock::now();
            }
            gaveUp = Clock::now() - lastStep > kPluginAnswerBound;
            return gaveUp || PluginCallEnded(started);
        };
        WaitForPluginJob(ended, std::chrono::hours(24), PluginWaitInput::Taken);
        if (!PluginWorker::Finish(started)) {
            {
                const std::lock_guard lock(shared->shownMutex);
                shared->cancel = true;
            }
            shared->shownChanged.notify_all();
            const DeviceInfo* stuck = shared->onRecord ? recDevice : playDevice;
            if (stuck)
                sm.notAnswering.assign(stuck->displayName, strnlen(stuck->displayName, sizeof stuck->displayName));
            return DeviceJobEnd::NotAnswered;
        }
        if (shared->anyRefused) {
            // A plug-in that bounds its own waits on a server says whether it met one that does
            // not answer.
            if (playDevice)
                sm.NoteNotAnswering(*playDevice, false);
            if (recDevice && sm.notAnswering.empty())
                sm.NoteNotAnswering(*recDevice, true);
        }
        return cancel.load() ? DeviceJobEnd::Cancelled : DeviceJobEnd::Done;
    }
};

DeviceJobEnd RunDeviceJob(CSoundManager& sm, const std::function<void(DeviceJobCalls&)>& job,
                          const std::atomic<bool>& cancel, const std::function<void(int)>& percent)
{
    return DeviceJobRunner::Run(sm, job, cancel, percent);
}
