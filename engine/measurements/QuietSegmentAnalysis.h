#pragma once
// Steps shared by the analyses of the noise level and dynamic range tests, whose signals are
// silence or a quiet tone: both leave out 3000 samples at the start of the segment and 2000 at
// its end, measure and remove each channel's DC over what remains, keep averaged display
// spectra for the graph and measure band levels on one 65536-point transform per channel.
#include <array>
#include <memory>
#include <vector>

#include "engine/dsp/FFT.h"

class CSpectrumData;
class CWaveformData;
class SpectrumData;

constexpr int kQuietSkipStart = 3000;  // samples left out at the start of the segment
constexpr int kQuietSkipTotal = 5000;  // ... and at both ends together
constexpr int kQuietFftSize = 65536;   // transform of the level figures

// The display transform size of an analysis of a segment at rate Hz: CTest::FftSizeForRate of
// the rate truncated, times the FFTSize option.
int DisplayFftSize(float rate);

// dcPercent[c] := channel c's mean over samples start .. start+n-1, in percent of full scale;
// then each channel minus that mean, over the whole channel. Leaves the right channel selected.
void MeasureAndRemoveDc(CWaveformData& segment, int start, int n, std::array<float, 2>& dcPercent);

// Averaged display spectra of both channels (in dB, unit-mean Kaiser window of the given beta,
// frames of displaySize samples every hop samples) over samples kQuietSkipStart ..
// count-2001, into display, through SharedFft.
void QuietDisplaySpectra(const CWaveformData& segment, CSpectrumData& display, int displaySize,
                         int hop, float beta);

// The linear A-weighting gains of the kQuietFftSize-point bins 0 .. 32768 at rate Hz. Sets
// SharedFft's sample rate to rate.
std::vector<FftComplex> QuietWeightingCurve(float rate);

// The linear amplitude spectrum (bins 0..32768) of kQuietFftSize samples of a channel from
// kQuietSkipStart on, Kaiser window of the given beta, through SharedFft (which it leaves at
// size kQuietFftSize). A segment that ends earlier reads as zeros there.
void QuietChannelSpectrum(const float* channel, int count, float beta, std::vector<float>& spectrum);

// Multiplies bins 0..32768 of spectrum by the real parts of weights.
void ApplyWeighting(std::vector<float>& spectrum, const std::vector<FftComplex>& weights);

// The spectrum of a new result: two rows (left, right) of an n-point transform at rate Hz, bins
// 0..n/2 from display; with the New1 option every bin is raised by 10 lg n - 15 dB (the
// equivalent total RMS of white noise).
std::unique_ptr<SpectrumData> ResultSpectrumRows(const CSpectrumData& display, int n, float rate);
