#pragma once
// A main window on the wave-device plug-in and the exclusive-playback plug-in, whose one named
// device is an ALSA PCM the test defines (in a private configuration read after the system's).
#include <cstdlib>
#include <string>

#include "tests/app/MainWindowSupport.h"
#include "tests/plugins/wasapi/ExclusivePcmConfig.h"

namespace apptest {

class ExclusiveMainWindow : public TestMainWindow {
public:
    // pcm: the PCM's name; definition: its ALSA configuration, e.g.
    // pcm.NAME { type plug slave { pcm "null" rate 48000 } }.
    ExclusiveMainWindow(std::string pcm, std::string definition)
        : TestMainWindow({}, {}, false), pcm_(std::move(pcm)), definition_(std::move(definition))
    {
    }

protected:
    void BindPlugins() override
    {
        static testsupport::TempDir folder;
        watest::UsePrivateAlsaConfig(folder.file("asound-" + pcm_ + ".conf"), definition_ + "\n");
        setenv("QUON6_EXCLUSIVE_PCMS", pcm_.c_str(), 1);
        soundManager.mainWindow = NotifyWindow();
        soundManager.LoadPlugin("MmeLink.dll");
        soundManager.LoadPlugin("WaLink.dll");
        unsetenv("QUON6_EXCLUSIVE_PCMS");
    }

private:
    std::string pcm_;
    std::string definition_;
};

}  // namespace apptest
