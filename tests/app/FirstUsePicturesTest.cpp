// The windows a new user sees, filled by the real tests: the ten test rows analysed from generated
// test signals at 16-bit, 24-bit and float through the main window's own commands, every figure
// whole in its cell, and the graphs of the set-of-tones THD and of the noise opening on their
// curves at the 24-bit and float floors; pictures in both languages under build/ci/screenshots/.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

#include "app/UiServices.h"
#include "core/FileChooser.h"
#include "core/TestIds.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/results/TestData.h"
#include "platform/ui/NotifyBridge.h"
#include "platform/ui/TextFit.h"
#include "results/ResultsDlg.h"
#include "results/SlotDialogs.h"
#include "results/SpectrumWindow.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;
using namespace resultswin;

class FirstUsePictures : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        InstallUiServices();
        SetFileChooserBackend([this](const FileChooserRequest&) {
            FileChooserAnswer answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            return answer;
        });
        bridge = std::make_unique<NotifyBridge>();
        // The slot question of every analysis: the first empty slot.
        QObject::connect(&slotAnswers, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<CSelectSlotDlg*>(w); d && d->isVisible() && d->isEnabled())
                    d->SendCommand(ui::IDOK, ui::Notify::Clicked);
        });
        slotAnswers.start(20);
    }
    void TearDown() override
    {
        slotAnswers.stop();
        if (window && window->resultsWindow)
            window->resultsWindow->askOnClose = 0;
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bridge.reset();
        SetFileChooserBackend(nullptr);
        RemoveUiServices();
        MainWindowTest::TearDown();
    }

    // Generates the test signal of all ten tests at code (44.1 kHz) and analyses it into the next slot.
    void AnalyseGeneratedSignal(std::int32_t code)
    {
        const std::vector<DeviceInfo>& devices = window->soundManager.playDevices;
        int position = -1;
        for (int i = 0; i < 16 && devices[0].sampleFormats[i] != 0; ++i)
            if (devices[0].sampleFormats[i] == code)
                position = i;
        ASSERT_GE(position, 0);
        window->Item<QComboBox>(kBitDepth)->setCurrentIndex(position);
        const std::string path = (work.path() / ("signal" + std::to_string(code) + ".wav")).string();
        answers = {FileChooserAnswer{2, {}, 1}, FileChooserAnswer{1, {path}, 1}, FileChooserAnswer{1, {path}, 1}};
        window->SendCommand(kGenerateWav, ui::Notify::Clicked);
        window->SendCommand(kAnalyzeWav, ui::Notify::Clicked);
        QCoreApplication::processEvents();
    }

    // Every row of the slot holds a result whose figures show whole in their cell.
    void ExpectWholeFigures(int slot, const char* mode)
    {
        CResultsDlg& results = *window->resultsWindow;
        EXPECT_EQ(results.GetDlgItemText(kModeTexts[static_cast<std::size_t>(slot)]), mode);
        for (int row = 0; row < kResultCount; ++row) {
            SCOPED_TRACE(row);
            EXPECT_NE(results.Slot(slot).Result(row), nullptr);
            const auto* cell = results.Item<QLabel>(CellId(slot, row));
            ASSERT_NE(cell, nullptr);
            EXPECT_FALSE(cell->text().isEmpty());
            EXPECT_TRUE(ui::LabelTextFits(cell)) << cell->text().toStdString();
            EXPECT_EQ(cell->text().toStdString(), results.CellText(slot, row));
        }
    }

    // The distortion cells of a slot read the mean of their result's channels with at least two
    // significant digits: a measured floor never shows as "0.0000".
    void ExpectDistortionDigits(int slot)
    {
        CResultsDlg& results = *window->resultsWindow;
        const auto* thd = dynamic_cast<const TestDataTHD*>(results.Slot(slot).Result(kTestTHD - 1));
        const auto* imd = dynamic_cast<const TestDataIMD*>(results.Slot(slot).Result(kTestIMD - 1));
        const auto* swept = dynamic_cast<const TestDataImdSwept*>(results.Slot(slot).Result(kTestImdSwept - 1));
        ASSERT_TRUE(thd && imd && swept);
        double sweptSum = 0.0;
        for (const float p : swept->imdPercent)
            sweptSum += p;
        const std::pair<int, double> rows[] = {
            {kTestTHD - 1, (thd->thdPercent[0] + thd->thdPercent[1]) / 2.0},
            {kTestIMD - 1, (imd->imdPercent[0] + imd->imdPercent[1]) / 2.0},
            {kTestImdSwept - 1, sweptSum / 6.0},
        };
        for (const auto& [row, mean] : rows) {
            SCOPED_TRACE(row);
            const std::string shown = results.Item<QLabel>(CellId(slot, row))->text().toStdString();
            ASSERT_GT(mean, 0.0);
            EXPECT_NE(shown, "0.0000");
            // Two significant digits: within half a unit of the second digit.
            EXPECT_NEAR(std::strtod(shown.c_str(), nullptr), mean, mean * 0.05) << shown;
        }
    }

    // Opens the graph of a slot's row, checks that a curve shows, saves its picture, closes it.
    void GraphPicture(int slot, int row, const std::string& name)
    {
        CResultsDlg& results = *window->resultsWindow;
        TestData* result = results.Slot(slot).Result(row);
        ASSERT_NE(result, nullptr);
        std::vector<QPointer<QWidget>> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            before.emplace_back(w);
        result->Show(&results, false, true);
        QCoreApplication::processEvents();
        CSpectrumWindow* graph = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* g = dynamic_cast<CSpectrumWindow*>(w);
                g && g->isVisible() && std::find(before.begin(), before.end(), QPointer<QWidget>(w)) == before.end())
                graph = g;
        ASSERT_NE(graph, nullptr);
        const CSpectrumPlot& plot = graph->plot;
        EXPECT_LT(plot.levelLimitBottom, plot.viewLevelTop);
        SaveScreenshot(*graph, name.c_str());
        graph->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::deque<FileChooserAnswer> answers;
    testsupport::TempDir work;
    std::unique_ptr<NotifyBridge> bridge;
    QTimer slotAnswers;
};

TEST_F(FirstUsePictures, TenRowsAtSixteenBitAndFloatAndTheFloorGraphsInBothLanguages)
{
    window = std::make_unique<WaveDeviceMainWindow>();
    window->languageFolder = SourceLanguageFolder();
    window->Create(nullptr);
    ASSERT_FALSE(window->soundManager.playDevices.empty());
    window->CheckDlgButton(kAdjustLevels, false);
    for (int id = kTestFR; id <= kTestMLS; ++id)
        Cell(id + 3).checked = true;
    window->show();

    for (std::int32_t code : {16, 24, 33})
        AnalyseGeneratedSignal(code);
    ASSERT_NE(window->resultsWindow, nullptr);
    for (const ui::MessageBoxCall& call : boxes->Calls())
        ADD_FAILURE() << "message: " << call.text;
    ExpectWholeFigures(0, "16-bit, 44.1 kHz");
    ExpectWholeFigures(1, "24-bit, 44.1 kHz");
    ExpectWholeFigures(2, "32-bit float, 44.1 kHz");
    ExpectDistortionDigits(1);
    ExpectDistortionDigits(2);

    for (const char* language : {"english", "russian"}) {
        if (std::strcmp(language, "russian") == 0) {
            ASSERT_TRUE(window->OptionsTree()->UserSelectItem(Row(3, 10), 1));
        }
        QCoreApplication::processEvents();
        const std::string suffix = std::string("-") + language + ".png";
        SaveScreenshot(*window, ("first-use-main-window" + suffix).c_str());
        SaveScreenshot(*window->resultsWindow, ("first-use-results-16bit-24bit-float" + suffix).c_str());
        GraphPicture(1, kTestThdAc - 1, "first-use-thd-levels-24bit" + suffix);
        GraphPicture(2, kTestThdAc - 1, "first-use-thd-levels-float" + suffix);
        GraphPicture(1, kTestNoise - 1, "first-use-noise-24bit" + suffix);
        GraphPicture(2, kTestNoise - 1, "first-use-noise-float" + suffix);
    }
}

}  // namespace
}  // namespace apptest
