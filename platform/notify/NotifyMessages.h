#pragma once
// The message numbers that travel through notify handles.
#include <cstdint>

// Playback has ended (or was stopped by FinishPlay); wParam and lParam 0.
constexpr std::uint32_t MM_WOM_DONE = 0x3BD;
// Recording has ended (or was stopped by FinishRec); wParam and lParam 0.
constexpr std::uint32_t MM_WIM_DATA = 0x3C0;
// Cancel pressed in the progress window, posted to the window's owner; wParam and lParam 0.
// The 22nd private message (WM_USER + 21).
constexpr std::uint32_t WM_PROGRESS_CANCEL = 0x400 + 21;
