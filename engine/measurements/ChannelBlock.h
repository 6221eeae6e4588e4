#pragma once
// Cutting a fixed-size analysis block out of one channel of a segment.

// out[i] := channel[start + i] for i = 0..n-1, where 0 <= start + i < count; 0 elsewhere, so a
// block that reaches beyond either end of the channel reads silence there.
void CopyChannelBlock(const float* channel, int count, int start, float* out, int n);
