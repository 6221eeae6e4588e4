#pragma once
// Makes the engine's level adjustment windows (engine/LevelWindows.h) the program's real ones:
// CStatCalDlg for the meter window and CStatCalExt for the playback-only "Done" window.
// InstallUiServices calls it.
void InstallCalibrationWindows();
