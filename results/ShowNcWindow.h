#pragma once
// Shows a graph, statistics or results window with a show command (ui::SW_*). Returns 0 when
// there is no window (a null object, or a dialog whose window was never created or is already
// destroyed), else 1.
class CWnd;

int ShowNcWindow(CWnd* window, int showCommand);
