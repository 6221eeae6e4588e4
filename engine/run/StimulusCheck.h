#pragma once
// Whether a test's stimulus came back in the segment recorded for it: a recording that went
// silent part-way (a sound server that stalled, a cable pulled) must give no figure.
//
// The segment is compared with the signal the test plays, window by window (FftSizeForRate / 2
// samples: 0.19 s at 44.1 and 48 kHz, Kaiser beta 15, sidelobes below -100 dB). In each window,
// the bins that carry the played signal (within 60 dB of its strongest bin on that channel) are
// summed on both sides; recorded power over played power is the chain's response to the
// stimulus in that window, a power-weighted mean over the stimulus, so a few weak tones at the
// band edges hardly move it. Only windows that carry a fair part of the signal (within 30 dB of
// the channel's strongest window) are judged, so fades and silent stretches of a test signal
// are not. Only bins from 20 Hz to 20 kHz (at most 0.45 fs) count: outside that band a real
// card may pass nothing (a DC-blocking high-pass below, the anti-alias filter above), and a
// sweep that runs on to half the rate must not read as missing there. A stimulus that lies
// wholly outside that band (a tone the user set above it) is judged over 20 Hz .. fs/2.
#include <optional>

class CWaveformData;

// A stimulus whose response lies more than this many dB below the chain's gain at the sync tone
// did not come back. Within 20 Hz .. 20 kHz a sound card's response at its band edges stays
// within a few dB of its mid band (about -3 dB at worst, -6 dB with an AC-coupled input and a
// half-band anti-alias filter together), and left and right differ by a few dB at most; the
// response is a power mean over the stimulus, so band-edge tones weigh little: a card with an
// 8th-order low-pass at 0.45 fs and two 5 Hz high-passes reads -1.4 dB at worst (the impulse
// response's sweep). A recording that stopped reads digital zero (no response at all), and a
// pulled cable leaves only the input's noise: with a 16-bit card's rounding noise the
// dynamic-range test's -60 dB tone reads -69 dB, the other tests -90 dB and below.
constexpr int kStimulusMarginDb = 30;

// The weakest response in dB (recorded over played power) of `recorded` to `played` over the
// judged windows of the left channel and, when judgeRight, of the right channel; nullopt when
// no window carries any played signal (the noise test's silence) or the signals are shorter
// than one window. Both signals at the same rate; samples beyond the shorter are not compared.
// A window whose stimulus bins hold nothing at all reads -400 dB.
std::optional<float> WeakestStimulusResponseDb(const CWaveformData& played,
                                               const CWaveformData& recorded, bool judgeRight);
