#pragma once
// Shows a graph, statistics or results window with a show command (ui::SW_*). Returns 0 when
// there is no window (a null object, or a dialog whose window was never created or is already
// destroyed), else 1.
//
// Placement, on a window's first show only (later shows keep where the user put it): a
// top-level window with a visible owner opens just right of the owner's frame when it fits on
// the owner's screen, else just left of it, else cascaded over it. While earlier windows opened
// from the same owner are still shown, the next one opens one cascade step (kCascadeStep px
// right and down) from the last of them. The window is always kept inside the screen's
// available geometry. Minimised, maximised and hidden shows are not placed.
class CWnd;

inline constexpr int kCascadeStep = 24;

int ShowNcWindow(CWnd* window, int showCommand);

// The window's creator has placed it (the level adjustment's spectrum at the right edge of its
// level window): its first show keeps that place.
void KeepCreatorsPlace(CWnd* window);
