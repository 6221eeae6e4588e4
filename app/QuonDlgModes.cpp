// The main window's probe of supported modes: every pair of rate and sample format is opened on
// the chosen play and record devices, both at once and each alone, and the answers are shown in
// the supported modes table.
#include <array>

#include "app/AvailModesDlg.h"
#include "app/DeviceText.h"
#include "app/QuonDlg.h"
#include "app/TestHiResDlg.h"
#include "core/LanguageTexts.h"
#include "core/Transform.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr std::array<std::int32_t, 4> kProbeRates = {44100, 48000, 96000, 192000};
constexpr std::array<std::int32_t, 5> kProbeFormats = {8, 16, 24, 32, 33};

// Cell codes, in the order of their texts.
enum ModeCell { kNone = 0, kPlayOnly = 1, kRecordOnly = 2, kEachAlone = 3, kDuplex = 4 };
constexpr const char* kCellTexts[5] = {"-", "P", "R", "P,R", "D"};

// One cell: both devices at once (record opened first), else each alone.
int ProbeMode(CSoundManager& sm, CTransform& progress, int percent)
{
    int cell = 1;
    const int recorded = sm.OpenRec();
    if (!recorded)
        cell = kNone;
    if (cell != kNone) {
        if (!sm.OpenPlay())
            cell = kNone;
        sm.ClosePlay();
    }
    if (recorded)
        sm.CloseRec();
    progress.SetPercent(percent);
    if (cell != kNone)
        return kDuplex;
    cell = kEachAlone;
    if (!sm.OpenPlay())
        cell = kRecordOnly;
    sm.ClosePlay();
    if (!sm.OpenRec())
        cell &= ~2;
    sm.CloseRec();
    return cell;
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
    const std::array<bool, 2> unreachedBefore = {DriverUnreachable(true), DriverUnreachable(false)};
    CTransform progress;
    progress.Begin(this);
    progress.SetText(Text(289));
    progress.SetPercent(5);
    // Rates not probed stay "-".
    std::array<std::array<int, 4>, 5> cells{};
    for (std::size_t r = 0; r < rates; ++r) {
        for (std::size_t f = 0; f < kProbeFormats.size(); ++f) {
            const std::int32_t code = kProbeFormats[f];
            for (AudioFormat* format : {&soundManager.playFormat, &soundManager.recordFormat}) {
                format->sampleRate = kProbeRates[r];
                format->formatCode = code;
                format->channels = 2;
                format->bytesPerSample = code / 8;
            }
            soundManager.playFormat.deviceListIndex = playDevice;
            soundManager.recordFormat.deviceListIndex = recordDevice;
            cells[f][r] = ProbeMode(soundManager, progress, static_cast<int>(f + 4 * r + 2) * 5);
        }
    }
    progress.SetPercent(100);
    CAvailModesDlg table;
    for (std::size_t f = 0; f < cells.size(); ++f)
        for (std::size_t r = 0; r < cells[f].size(); ++r)
            table.cells[f][r] = kCellTexts[cells[f][r]];
    const std::string note = UnreachedDevicesText(unreachedBefore);
    progress.End();
    // The probe has seen the devices as they run now, their rates too.
    RereadChosenDevices();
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
