// The main window's probe of supported modes: the 192 kHz question, the progress window, the
// open and close order on the devices, and the table of answers, on a fake plug-in that refuses
// some formats and on the wave-device plug-in's virtual loop-back.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "app/AvailModesDlg.h"
#include "app/TestHiResDlg.h"
#include "app/UiServices.h"
#include "core/LanguageTexts.h"
#include "core/Transform.h"
#include "tests/app/ExclusiveMainWindow.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

// What the fake devices were asked, and what the progress window showed meanwhile.
struct ProbeLog {
    int recordOpen = 0;  // record streams open now
    bool progressOpen = false;
    bool openedWithoutProgress = false;
    std::set<std::int32_t> ratesTried;
    std::vector<std::string> progressTexts;
    std::vector<int> percents;
    int progressWindows = 0;
};
ProbeLog& Log()
{
    static ProbeLog log;
    return log;
}

void Touch()
{
    if (!Log().progressOpen)
        Log().openedWithoutProgress = true;
}

// The fake devices: playback takes 16, 24 and 32 bits below 192 kHz, recording takes 16 and 24
// bits and float at every rate, and at 24 bits the two cannot run at once.
std::int32_t FakeOpenPlay(std::int32_t, const AudioFormat* f, std::int32_t)
{
    Touch();
    Log().ratesTried.insert(f->sampleRate);
    const bool code = f->formatCode == 16 || f->formatCode == 24 || f->formatCode == 32;
    const bool duplexRefused = f->formatCode == 24 && Log().recordOpen > 0;
    return code && f->sampleRate != 192000 && !duplexRefused && f->bytesPerSample == f->formatCode / 8 ? 1 : 0;
}
std::int32_t FakeClosePlay() { return 1; }
std::int32_t FakeOpenRec(std::int32_t, const AudioFormat* f, std::int32_t)
{
    Touch();
    Log().ratesTried.insert(f->sampleRate);
    const bool ok = f->formatCode == 16 || f->formatCode == 24 || f->formatCode == 33;
    Log().recordOpen += ok ? 1 : 0;
    return ok ? 1 : 0;
}
std::int32_t FakeCloseRec()
{
    Log().recordOpen = 0;
    return 1;
}
std::int32_t NoChannels(std::int32_t) { return 2; }

class ProbeMainWindow : public TestMainWindow {
public:
    ProbeMainWindow() : TestMainWindow({}, {}, false) {}

protected:
    void BindPlugins() override
    {
        auto* table = static_cast<DevicePluginTable*>(std::calloc(1, sizeof(DevicePluginTable)));
        table->OpenWavePlay = &FakeOpenPlay;
        table->CloseWavePlay = &FakeClosePlay;
        table->OpenWaveRec = &FakeOpenRec;
        table->CloseWaveRec = &FakeCloseRec;
        table->GetChannels = &NoChannels;
        soundManager.plugins.emplace_back(table);
        const std::vector<std::int32_t> codes = {8, 16, 24, 32, 33};
        const std::vector<std::int32_t> rates = {44100, 48000, 96000, 192000};
        soundManager.playDevices = {MakeDevice("[Fake] Out", "Out", codes, rates, kDeviceHasFormatChoice, 0)};
        soundManager.recordDevices = {MakeDevice("[Fake] In", "In", codes, rates, 0, 0)};
    }
};

// The wave-device plug-in alone.
class LoopbackProbeWindow : public TestMainWindow {
public:
    LoopbackProbeWindow() : TestMainWindow({}, {}, false) {}

protected:
    void BindPlugins() override
    {
        soundManager.mainWindow = NotifyWindow();
        soundManager.LoadPlugin("MmeLink.dll");
    }
};

// A progress window that logs what it is asked.
class LoggedProgress : public ProgressWindow {
public:
    LoggedProgress()
    {
        Log().progressOpen = true;
        ++Log().progressWindows;
    }
    ~LoggedProgress() override { Log().progressOpen = false; }
    void SetText(const char* text) override { Log().progressTexts.push_back(text ? text : ""); }
    void SetPos(int percent) override { Log().percents.push_back(percent); }
    void AnimateTo(int, float) override {}
    void StopAnimation() override {}
    void EnableDialog(bool) override {}
    void MoveUp(int) override {}
};

// Acts on the next visible dialog of type W once it shows (also inside modal loops).
template <class W>
class WhenShown {
public:
    explicit WhenShown(std::function<void(W&)> act) : act_(std::move(act))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = dynamic_cast<W*>(w);
                if (d && d->isVisible() && !done_) {
                    done_ = true;
                    act_(*d);
                }
            }
        });
        timer_.start(20);
    }
    bool done() const { return done_; }

private:
    std::function<void(W&)> act_;
    QTimer timer_;
    bool done_ = false;
};

std::string CellText(CAvailModesDlg& d, int f, int r) { return d.GetDlgItemText(CAvailModesDlg::kCellIds[f][r]); }

class ModesProbeTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Log() = ProbeLog{};
        InstallUiServices();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        SetProgressWindowFactory(nullptr);
    }

    void OpenProbeWindow(std::unique_ptr<TestMainWindow> w)
    {
        window = std::move(w);
        window->languageFolder = SourceLanguageFolder();
        window->Create(nullptr);
        window->show();
        // A first start opens devices to choose ones that work; the probe's own opens follow.
        Log().openedWithoutProgress = false;
        Log().ratesTried.clear();
    }

    // Runs the probe: the question answered (192 kHz ticked or not, OK or Cancel), the table
    // read and closed. Returns the table's 20 texts, empty when no table showed.
    std::vector<std::vector<std::string>> Probe(bool hiRes, bool ok = true, const char* questionShot = nullptr,
                                                const char* tableShot = nullptr)
    {
        WhenShown<CTestHiResDlg> question([&](CTestHiResDlg& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), Text(193));
            EXPECT_EQ(d.GetDlgItemText(CTestHiResDlg::kHiResCheck), Text(194));
            EXPECT_TRUE(d.Item<QCheckBox>(CTestHiResDlg::kHiResCheck)->isChecked()) << "ticked at first";
            if (questionShot)
                SaveScreenshot(d, questionShot);
            d.CheckDlgButton(CTestHiResDlg::kHiResCheck, hiRes);
            d.Item<QPushButton>(ok ? ui::IDOK : ui::IDCANCEL)->click();
        });
        std::vector<std::vector<std::string>> cells;
        WhenShown<CAvailModesDlg> table([&](CAvailModesDlg& d) {
            EXPECT_FALSE(Log().progressOpen) << "the progress window closes before the table shows";
            EXPECT_EQ(d.windowTitle().toStdString(), Text(181));
            EXPECT_EQ(d.GetDlgItemText(1172), Text(182));
            EXPECT_EQ(d.GetDlgItemText(1187), Text(190));
            for (int f = 0; f < 5; ++f) {
                cells.emplace_back();
                for (int r = 0; r < 4; ++r) {
                    cells.back().push_back(CellText(d, f, r));
                    EXPECT_TRUE(d.Item<QLineEdit>(CAvailModesDlg::kCellIds[f][r])->isReadOnly());
                }
            }
            if (tableShot)
                SaveScreenshot(d, tableShot);
            d.Item<QPushButton>(ui::IDOK)->click();
        });
        window->SendCommand(kModes, ui::Notify::Clicked);
        EXPECT_TRUE(question.done());
        EXPECT_EQ(table.done(), ok);
        return cells;
    }
};

TEST_F(ModesProbeTest, EachCellReadsWhatTheDevicesAllowed)
{
    OpenProbeWindow(std::make_unique<ProbeMainWindow>());
    SetProgressWindowFactory([](CWnd*) { return std::make_unique<LoggedProgress>(); });
    const auto cells = Probe(true, true, nullptr, "supported-modes-mixed.png");
    // Rows 8, 16, 24, 32 bits, float; columns 44.1, 48, 96, 192 kHz.
    const std::vector<std::vector<std::string>> expected = {
        {"-", "-", "-", "-"},
        {"D", "D", "D", "R"},
        {"P,R", "P,R", "P,R", "R"},
        {"P", "P", "P", "-"},
        {"R", "R", "R", "R"},
    };
    EXPECT_EQ(cells, expected);
    EXPECT_FALSE(Log().openedWithoutProgress);
    EXPECT_EQ(Log().progressWindows, 1);
    EXPECT_FALSE(Log().progressOpen);
    EXPECT_EQ(Log().progressTexts, std::vector<std::string>{Text(289)});
    // 5 % first, (format + 4 rate + 2) x 5 % after each cell, 100 % at the end.
    std::vector<int> percents = {5};
    for (int r = 0; r < 4; ++r)
        for (int f = 0; f < 5; ++f)
            percents.push_back((f + 4 * r + 2) * 5);
    percents.push_back(100);
    EXPECT_EQ(Log().percents, percents);
    EXPECT_TRUE(window->IsWindowEnabled());
}

TEST_F(ModesProbeTest, Without192KilohertzThatColumnStaysUnsupported)
{
    OpenProbeWindow(std::make_unique<ProbeMainWindow>());
    const auto cells = Probe(false, true, "test-modes-question.png");
    ASSERT_EQ(cells.size(), 5u);
    for (const auto& row : cells)
        EXPECT_EQ(row[3], "-");
    EXPECT_EQ(cells[1][0], "D");
    EXPECT_EQ(Log().ratesTried, (std::set<std::int32_t>{44100, 48000, 96000}));
}

TEST_F(ModesProbeTest, CancelledQuestionProbesNothing)
{
    OpenProbeWindow(std::make_unique<ProbeMainWindow>());
    const auto cells = Probe(true, false);
    EXPECT_TRUE(cells.empty());
    EXPECT_TRUE(Log().ratesTried.empty());
    EXPECT_TRUE(window->IsWindowEnabled());
}

TEST_F(ModesProbeTest, TheVirtualLoopbackTakesEveryMode)
{
    OpenProbeWindow(std::make_unique<LoopbackProbeWindow>());
    for (const int id : {kPlayDevices, kRecDevices}) {
        QComboBox* combo = window->Item<QComboBox>(id);
        combo->setCurrentIndex(combo->findText("[ALSA] Virtual loop-back"));
        ASSERT_GE(combo->currentIndex(), 0);
    }
    window->OnPlayDeviceChanged();
    window->OnRecDeviceChanged();
    const auto cells = Probe(true, true, nullptr, "supported-modes.png");
    ASSERT_EQ(cells.size(), 5u);
    for (const auto& row : cells)
        EXPECT_EQ(row, (std::vector<std::string>{"D", "D", "D", "D"}));
}

// Playing on a device that takes only 48000 Hz in the four integer widths while recording on the
// loop-back (which takes everything): only those four cells play, every other one only records.
TEST_F(ModesProbeTest, AnExclusiveDeviceClaimsOnlyItsNativeRateAndWidths)
{
    // A plug that converts nothing, opened without the automatic converters: 48000 Hz only.
    OpenProbeWindow(std::make_unique<ExclusiveMainWindow>(
        "quonex48", "pcm.quonex48 { type plug slave { pcm \"null\" rate 48000 } }"));
    const std::pair<int, const char*> choices[] = {{kPlayDevices, "[ALSA exclusive] quonex48"},
                                                   {kRecDevices, "[ALSA] Virtual loop-back"}};
    for (const auto& [id, name] : choices) {
        QComboBox* combo = window->Item<QComboBox>(id);
        combo->setCurrentIndex(combo->findText(name));
        ASSERT_GE(combo->currentIndex(), 0) << name;
    }
    window->OnPlayDeviceChanged();
    window->OnRecDeviceChanged();
    const auto cells = Probe(true, true, nullptr, "supported-modes-exclusive.png");
    // Rows 8, 16, 24, 32 bits, float; columns 44.1, 48, 96, 192 kHz.
    const std::vector<std::string> integerRow = {"R", "D", "R", "R"};
    const std::vector<std::vector<std::string>> expected = {integerRow, integerRow, integerRow, integerRow,
                                                            {"R", "R", "R", "R"}};
    EXPECT_EQ(cells, expected);
    EXPECT_TRUE(window->IsWindowEnabled());
}

}  // namespace
}  // namespace apptest
