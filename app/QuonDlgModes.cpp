// The main window's probe of supported modes: every pair of rate and sample format is opened on
// the chosen play and record devices, both at once and each alone, and the answers are shown in
// the supported modes table.
#include <array>
#include <memory>
#include <utility>

#include "app/AvailModesDlg.h"
#include "app/DeviceText.h"
#include "app/QuonDlg.h"
#include "app/TestHiResDlg.h"
#include "core/LanguageTexts.h"
#include "core/Transform.h"
#include "engine/host/DeviceJob.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr std::array<std::int32_t, 4> kProbeRates = {44100, 48000, 96000, 192000};
constexpr std::array<std::int32_t, 5> kProbeFormats = {8, 16, 24, 32, 33};

// Cell codes, in the order of their texts.
enum ModeCell { kNone = 0, kPlayOnly = 1, kRecordOnly = 2, kEachAlone = 3, kDuplex = 4 };
constexpr const char* kCellTexts[5] = {"-", "P", "R", "P,R", "D"};

// One cell: both devices at once (record opened first), else each alone. On the probe's thread.
int ProbeMode(DeviceJobCalls& calls, const AudioFormat& format, int percent)
{
    int cell = 1;
    const int recorded = calls.OpenRec(format);
    if (!recorded)
        cell = kNone;
    if (cell != kNone) {
        if (!calls.OpenPlay(format))
            cell = kNone;
        calls.ClosePlay();
    }
    if (recorded)
        calls.CloseRec();
    calls.SetPercent(percent);
    if (cell != kNone)
        return kDuplex;
    cell = kEachAlone;
    if (!calls.OpenPlay(format))
        cell = kRecordOnly;
    calls.ClosePlay();
    if (!calls.OpenRec(format))
        cell &= ~2;
    calls.CloseRec();
    return cell;
}

AudioFormat ProbeFormat(std::size_t r, std::size_t f)
{
    AudioFormat format{};
    format.sampleRate = kProbeRates[r];
    format.formatCode = kProbeFormats[f];
    format.channels = 2;
    format.bytesPerSample = kProbeFormats[f] / 8;
    return format;
}

}  // namespace

void CQuonDlg::OnTestModes()
{
    ApplyAudioFormat();
    const std::int32_t playDevice = soundManager.playFormat.deviceListIndex;
    const std::int32_t recordDevice = soundManager.recordFormat.deviceListIndex;
    CTestHiResDlg question(this);
    if (question.DoModal() != ui::IDOK)
        return;
    const std::size_t rates = question.hiRes ? kProbeRates.size() : kProbeRates.size() - 1;

    // Devices whose driver cannot be reached offer no mode; one lost during the probe leaves
    // the rest of the table empty. Either is told with the table.
    soundManager.notAnswering.clear();
    const std::array<bool, 2> unreachedBefore = {DriverUnreachable(true), DriverUnreachable(false)};
    CTransform progress;
    progress.Begin(this);
    progress.SetText(Text(289));
    progress.SetPercent(5);
    progress.EnableDialog(true);  // its Cancel ends the probe
    // Rates not probed stay "-".
    // Written by the probe's thread, which a probe left half-way keeps: read only once it is back.
    using Cells = std::array<std::array<int, 4>, 5>;
    const auto probed = std::make_shared<Cells>();
    probeCancel_ = false;
    EnableWindow(false);
    const DeviceJobEnd end = RunDeviceJob(
        soundManager,
        [probed, rates](DeviceJobCalls& calls) {
            for (std::size_t r = 0; r < rates; ++r)
                for (std::size_t f = 0; f < kProbeFormats.size() && !calls.Cancelled(); ++f)
                    (*probed)[f][r] = ProbeMode(calls, ProbeFormat(r, f), static_cast<int>(f + 4 * r + 2) * 5);
        },
        probeCancel_, [&progress](int percent) { progress.SetPercent(percent); });
    EnableWindow(true);
    // The formats of the last cell probed, as the probe leaves them.
    for (AudioFormat* format : {&soundManager.playFormat, &soundManager.recordFormat})
        *format = ProbeFormat(rates - 1, kProbeFormats.size() - 1);
    soundManager.playFormat.deviceListIndex = playDevice;
    soundManager.recordFormat.deviceListIndex = recordDevice;
    if (end == DeviceJobEnd::Cancelled) {
        progress.End();
        soundManager.notAnswering.clear();
        return;
    }
    // The table shows nothing of a probe left half-way.
    const Cells cells = end == DeviceJobEnd::Done ? *probed : Cells{};
    progress.SetPercent(100);
    CAvailModesDlg table;
    for (std::size_t f = 0; f < cells.size(); ++f)
        for (std::size_t r = 0; r < cells[f].size(); ++r)
            table.cells[f][r] = kCellTexts[cells[f][r]];
    const std::string note = UnreachedDevicesText(unreachedBefore);
    progress.End();
    // The probe has seen the devices as they run now, their rates too.
    const std::string told = std::exchange(soundManager.notAnswering, std::string());
    RereadChosenDevices();
    soundManager.notAnswering = told;
    // One word on the devices: the probe's own on drivers it could not reach, else that a device
    // did not answer (the probe gave up on it).
    if (!note.empty()) {
        soundManager.notAnswering.clear();
        ui::MessageBox(this, note, Text(302), ui::MB_ICONWARNING);
    } else {
        TellNotAnswering();
    }
    table.DoModal();
}

std::string CQuonDlg::UnreachedDevicesText(const std::array<bool, 2>& unreachedBefore)
{
    std::string text;
    std::string told;
    for (const bool play : {true, false}) {
        const bool before = unreachedBefore[play ? 0 : 1];
        if (!before && !DriverUnreachable(play))
            continue;
        const AudioFormat& format = play ? soundManager.playFormat : soundManager.recordFormat;
        const auto& devices = play ? soundManager.playDevices : soundManager.recordDevices;
        const std::string name = FieldText(devices[static_cast<std::size_t>(format.deviceListIndex)].displayName);
        if (name == told)
            continue;  // one server for both sides: told once
        told = name;
        text += (text.empty() ? "" : "\n") + (before ? JackServerSilentText(name) : FormatText(558, "%s", name.c_str()));
    }
    return text;
}
