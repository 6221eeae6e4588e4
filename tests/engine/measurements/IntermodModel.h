#pragma once
// First-principles models of the intermodulation measurements: the spectral lines a static
// polynomial makes of two tones, and what white noise and the A-weighting curve put into the
// bands of an RMS-normalised amplitude spectrum.
#include <vector>

namespace intermod {

struct Line {
    double hz;
    double amplitude;
};

// The lines of y = gain (x + a2 x^2 + a3 x^3 + ...) (poly = a2, a3, ...) for
// x = A cos(2 pi f1 t) + B cos(2 pi f2 t): one line per product p f1 + q f2, its amplitude
// summed over the powers of the expansion of (A cos + B cos)^k, folded into 0 .. rate/2 as
// sampling folds it. The DC term is left out. Sines instead of cosines give the same amplitudes.
std::vector<Line> PolynomialLines(const std::vector<double>& poly, double gain, double a,
                                  double f1, double b, double f2, double rate);

// Squared A-weighting gains of the bins 0..n/2 of an n-point transform at rate Hz (all 1 when
// not weighted).
std::vector<double> SquaredWeights(int n, double rate, bool weighted);

// The share of a white noise's power that BandPower(lo, hi) of an n-point RMS-normalised
// amplitude spectrum reads: the bins it counts (DC and Nyquist twice), each times w2[k], over
// n/2.
double NoiseShare(int n, double rate, double lo, double hi, const std::vector<double>& w2);

// Whether BandPower(lo, hi) of an n-point spectrum counts the bin of a line at f.
bool InBand(int n, double rate, double lo, double hi, double f);

// w2 at the bin nearest to f.
double WeightAt(const std::vector<double>& w2, int n, double rate, double f);

// Noise power (full scale 1) of a signal generated with triangular dither at formatCode and
// recorded through a device of that format that rounds with dither; 0 for float.
double QuantisationNoisePower(int formatCode, double gain);

}  // namespace intermod
