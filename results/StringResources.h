#pragma once
// The tooltip texts of the results window and of the WAV spectrum options dialog: a control's tip
// is the string resource numbered with the control's id. The results window's tips are worded in
// the language in use; the others are English only, like the tips of the graph window.

// The string resource number id; "" when there is none.
const char* StringResource(int id);
// The tip of a results-window control, for that window's own controls only: its language entry,
// or the string resource before any language is loaded.
const char* ResultsWindowTip(int id);
