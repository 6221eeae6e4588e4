#pragma once
// How much longer, in samples, the blocks, steps and fades of the swept-sine, set-of-tones and
// impulse-response tests are at a sample rate than at 44.1 and 48 kHz, where their sizes were
// chosen: scaled by this factor they keep the bin width in hertz, the durations in seconds and
// the fades' frequency span those rates give.

// The smallest power of two that brings rate / scale to 48000 Hz or below: 1 up to 48 kHz, 2 at
// 88.2 and 96 kHz, 4 at 176.4 and 192 kHz, 8 at 352.8 and 384 kHz. At most 64; 1 for a rate that
// is not positive.
int RateBlockScale(float rate);
