#pragma once
// Language texts on the windows of the results window and its dialogs.
#include <initializer_list>
#include <utility>

class CWnd;

// The window caption becomes language entry captionEntry, and each control id of items the
// entry paired with it (a null entry shows as an empty text).
void ApplyLanguageTexts(CWnd& window, int captionEntry, std::initializer_list<std::pair<int, int>> items);

// The message boxes of the results window's commands: language entry `entry` with caption entry
// 334 and the information icon, or the warning icon.
void InformUser(int entry);
void WarnUser(int entry);
