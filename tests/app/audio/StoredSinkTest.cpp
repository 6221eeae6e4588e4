// The main window on the PulseAudio plug-in alone, on a daemon of the test's own: the sink chosen
// last time is chosen again at the next start when another sink of its description has come
// (its list entry gains the sink's name) or gone again (the name goes), without a word about a
// missing device.
#include <QComboBox>

#include <memory>
#include <string>
#include <vector>

#include "tests/app/MainWindowSupport.h"
#include "tests/support/PrivatePulseServer.h"

namespace apptest {
namespace {

using namespace mainwin;

class PulseMainWindow : public TestMainWindow {
public:
    PulseMainWindow() : TestMainWindow({}, {}, false) {}

protected:
    void BindPlugins() override
    {
        soundManager.mainWindow = NotifyWindow();
        soundManager.LoadPlugin("DsLink.dll");
    }
};

class StoredSinkTest : public MainWindowTest {
protected:
    // The daemon with these null sinks (module arguments), and the program started on it.
    void StartOn(const std::vector<std::string>& sinks)
    {
        if (window)
            CloseWithCloseBox();  // the program ends, storing its choice
        server_.reset();
        server_ = std::make_unique<testsupport::PrivatePulseServer>(sinks);
        ASSERT_TRUE(server_->Start());
        window = std::make_unique<PulseMainWindow>();
        window->languageFolder = SourceLanguageFolder();
        window->Create(nullptr);
    }
    std::string PlayDeviceShown() const
    {
        return window->Item<QComboBox>(kPlayDevices)->currentText().toStdString();
    }

    std::unique_ptr<testsupport::PrivatePulseServer> server_;
};

TEST_F(StoredSinkTest, TheChosenSinkIsFoundWhenAnotherOfItsDescriptionComesOrGoes)
{
    const std::string alone = "sink_name=loopA rate=48000";
    const std::string other = "sink_name=speakers rate=48000 sink_properties=device.description=Speakers";
    const std::string twin = "sink_name=loopB rate=48000";
    StartOn({other, alone});
    QComboBox* play = window->Item<QComboBox>(kPlayDevices);
    const int chosen = play->findText("[PulseAudio] Null Output");
    ASSERT_GE(chosen, 0);
    play->setCurrentIndex(chosen);
    window->OnPlayDeviceChanged();
    const std::size_t before = boxes->Calls().size();  // the first start's words are not the point

    StartOn({other, alone, twin});
    EXPECT_EQ(PlayDeviceShown(), "[PulseAudio] Null Output (loopA)");
    StartOn({other, twin, alone});
    EXPECT_EQ(PlayDeviceShown(), "[PulseAudio] Null Output (loopA)");
    StartOn({alone, other});
    EXPECT_EQ(PlayDeviceShown(), "[PulseAudio] Null Output");
    EXPECT_EQ(boxes->Calls().size(), before) << "a stored device was said to be missing";
    CloseWithCloseBox();
}

}  // namespace
}  // namespace apptest
