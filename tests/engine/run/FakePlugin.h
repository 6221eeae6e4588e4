#pragma once
// An in-process device plug-in for the driver's tests: one play and one record device joined by
// a simulated cable (tests/support/SimulatedDevice.h). Playback and recording end when the test
// says so (EndPlayback, FillRecordBuffer) or when FinishPlay / FinishRec stop them; each
// stopped, ended or closed stream sends its completion message once, nested in the call (as the
// low-latency and exclusive-mode plug-ins do) or queued for the event loop (as the wave-device
// plug-in does). RecFinished refuses (null) until FinishRec has been called for the recording, as
// the wave-device plug-in does. Any entry point can be made to fail. One fake at a time (the entry points are
// plain functions).
#include <memory>
#include <string>
#include <vector>

#include "platform/notify/NotifyHandle.h"
#include "tests/support/SimulatedDevice.h"

class CSoundManager;
class CWaveformData;

namespace runtest {

enum class Delivery { Nested, Queued };

struct FakeDevice {
    Delivery delivery = Delivery::Nested;
    testsupport::DeviceImpairment cable;  // from the play output to the record input
    // A signal another device plays into the record input (recording-only runs).
    std::unique_ptr<CWaveformData> incoming;
    bool recordNothing = false;  // RecFinished returns null
    // The recording is digital zero from this frame on (a sound server that stalled); -1: never.
    int silentFrom = -1;
    // Xruns the streams recovered from, answered to kCallStreamDropouts: frames of the signal
    // played, or of the recording recorded, before each. The playback's delay the rest of the
    // signal by xrunFrames (the device played silence there); the recording's lose xrunFrames.
    std::vector<int> playXruns;
    std::vector<int> recordXruns;
    int xrunFrames = 0;

    bool failOpenPlay = false;
    bool failOpenRec = false;
    bool failStartPlay = false;
    bool failStartRec = false;
    bool failFinishPlay = false;  // returns 0 and keeps playing
    bool failFinishRec = false;   // returns 0 and keeps recording
    bool failPlayFinished = false;

    NotifyHandle window = nullptr;
    bool playOpen = false;
    bool recOpen = false;
    bool playing = false;
    bool recording = false;
    int recordFrames = 0;
    // FinishRec has been called since StartRec: as the wave-device plug-in, which learns the
    // recording's length there, RecFinished gives nothing before it.
    bool recordFinished = false;
    std::unique_ptr<CWaveformData> played;  // copy of the last signal started
    std::vector<std::string> calls;         // entry points called, in order

    // The device ends the stream by itself: playback reached its end, the record buffer is full.
    void EndPlayback();
    void FillRecordBuffer();
    bool Idle() const { return !playOpen && !recOpen && !playing && !recording; }
};

// The fake of the running test; reset by InstallFakePlugin.
FakeDevice& Fake();

// Another device plays the whole output signal of a run of the test testId (built at the
// manager's play format) into the fake's record input.
void PlayTestSignalIntoTheInput(CSoundManager& manager, int testId);

// A fresh fake, bound as the manager's only plug-in (its Init gets window) with its two devices
// selected.
void InstallFakePlugin(CSoundManager& manager, NotifyHandle window);

}  // namespace runtest
