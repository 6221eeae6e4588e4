// The main window's run, file and probe commands, the device plug-ins' completion messages and
// the progress window's Cancel, and the small windows these open. The message map routes every
// one of them here (QuonDlg.cpp); until their bodies are written they do nothing and the
// completion messages report success.
#include "app/QuonDlg.h"

void CQuonDlg::OnRunLoopback() {}
void CQuonDlg::OnRunPlayback() {}
void CQuonDlg::OnRunRecording() {}
void CQuonDlg::StartCalibration() {}
void CQuonDlg::OnGenerateWav() {}
void CQuonDlg::OnAnalyzeWav() {}
void CQuonDlg::RunSelectedTests() {}

ui::LResult CQuonDlg::OnPlaybackDone(ui::WParam, ui::LParam) { return 1; }
ui::LResult CQuonDlg::OnRecordingDone(ui::WParam, ui::LParam) { return 1; }
ui::LResult CQuonDlg::OnCancelTests(ui::WParam, ui::LParam) { return 1; }

void CQuonDlg::ShowResults() {}
void CQuonDlg::OpenResultsWindow() {}
void CQuonDlg::OnLoadResults() {}
void CQuonDlg::OnPing() {}
void CQuonDlg::PingDevices() {}
void CQuonDlg::OnTestModes() {}
void CQuonDlg::OnWavSpectrum() {}
void CQuonDlg::OnIppInfo() {}
void CQuonDlg::ShowAsioProperties(DevicePluginTable*, std::int32_t) {}
