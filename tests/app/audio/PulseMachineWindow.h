#pragma once
// The main window of a Linux machine without JACK, for window tests on a PulseAudio server of the
// test's own, and the texts its runs end with when a device fails.
#include <string>
#include <string_view>

#include "core/LanguageTexts.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {

// The three plug-ins such a machine has, as the program loads them (or the PulseAudio plug-in
// first, which then meets a stopped server before the ALSA plug-ins' opens wait on it).
class PulseMachineWindow : public TestMainWindow {
public:
    explicit PulseMachineWindow(bool pulseFirst = false) : TestMainWindow({}, {}, false), pulseFirst_(pulseFirst) {}

protected:
    void BindPlugins() override
    {
        soundManager.mainWindow = NotifyWindow();
        if (pulseFirst_)
            soundManager.LoadPlugin("DsLink.dll");
        for (const char* file : {"MmeLink.dll", "DsLink.dll", "WaLink.dll"})
            if (!pulseFirst_ || std::string_view(file) != "DsLink.dll")
                soundManager.LoadPlugin(file);
    }

private:
    bool pulseFirst_;
};

// A play-only run tells that the playback was stopped, a loop-back run that the run was.
inline std::string PlaybackFailureText() { return std::string(Text(363)) + Text(360) + Text(570); }
inline std::string LoopbackFailureText() { return std::string(Text(363)) + Text(360) + Text(460); }

}  // namespace apptest
