#pragma once
// Connects the code without Qt (core, engine, results' logic) to the program's windows: the
// message boxes of GlobalOptions::ReportError, the progress window behind CTransform, the file
// dialog behind CXDlg2 and the main window that GetMainWindow reports. main() calls
// InstallUiServices once the QApplication exists; window tests call it too.
void InstallUiServices();

// Removes everything InstallUiServices installed (for tests).
void RemoveUiServices();
