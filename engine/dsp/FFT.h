#pragma once
#include <cstdint>

// Spectral routines shared by the analyses. Every routine works on arrays the caller owns.
// Samples and spectrum values are floats, full scale +-1.0; transforms run in double precision.
// An amplitude spectrum of a size-N transform has N/2+1 bins, bin k at k * sampleRate / N Hz.
// dB values use AmplitudeToDb (core/Level.h): -400 means "no value".
//
// Threading: none of this is thread-safe; all analysis runs on one thread.

class IppRealFft;

// One element of a complex buffer.
struct FftComplex {
    double re;
    double im;
};

class FFT {
public:
    virtual ~FFT() = default;

    // Radix-2 forward transform of `size` points in place, unscaled:
    // X[k] = sum x[n] e^(-2 pi i k n / N). size is a power of two.
    void ComplexFft(FftComplex* buf);
    // The real parts of `size` elements are the input; on return the buffer holds the full
    // spectrum X[0..N-1] (upper half the conjugate mirror of the lower), unscaled. size >= 4.
    void RealFft(FftComplex* buf);
    // RealFft, then out[k] = (2/N) |X[k]| for k = 0..N/2. DC and Nyquist are doubled too, as the
    // program's figures always read them.
    void AmplitudeSpectrum(FftComplex* buf, float* out);

    // Sets size to count; Kaiser-windowed (RMS-normalised, last sample dropped) amplitude
    // spectrum of count samples into out[count/2+1], in dB when toDb.
    void WindowedAmplitudeSpectrum(const float* in, float* out, int count, float beta, bool toDb);
    // The same for two channels.
    void WindowedAmplitudeSpectrum2(const float* inLeft, const float* inRight, float* outLeft,
                                    float* outRight, int count, float beta, bool toDb);
    // Sets size to n; mean of the amplitude spectra of the frames j*hop .. j*hop+n-1,
    // (sampleCount - n) / hop + 1 frames, of each channel into out*[n/2+1]. Bins 0 and n/2 keep
    // their sign (a negative mean reads -400 dB with toDb). With fewer than n samples there is
    // no frame and the outputs are 0 (-400 dB).
    void AveragedSpectrum2(const float* left, const float* right, int sampleCount, int hop,
                           float* outLeft, float* outRight, int n, float beta, bool toDb,
                           bool meanNormalised);
    // Bins 0..size/2 through AmplitudeToDb, in place.
    void SpectrumToDb(float* spectrum) const;
    // Amplitude spectrum of one frame of `size` doubles through the packed real FFT (which must
    // be initialised for size) into out[size/2+1]; work holds size+2 doubles. Bins 0 and size/2
    // are signed re/N, the others (2/N)|X[k]|.
    void IppAmplitudeSpectrum(const double* frame, float* out, IppRealFft& fft,
                              double* work) const;

    // Kaiser window on the real parts of `size` elements, RMS-normalised over the first size-1;
    // the last element's real part becomes 0.
    void KaiserWindowComplex(FftComplex* buf, double beta) const;
    // Multiplies count floats by a Kaiser window of count points, then normalises with the sum
    // divided by `size` (not count): unit mean when meanNormalised, else unit RMS. Only
    // buf[0..min(size, count)-1] receive the normalisation factor.
    void KaiserWindowReal(float* buf, int count, double beta, bool meanNormalised) const;

    // The spectrum's value at f Hz (f >= 0) by cubic interpolation between bins, using size and
    // sampleRate. Bins 0, 1, N/2-1 and N/2 are read without interpolation; beyond N/2 gives -1000.
    float ValueAtFrequency(const float* spectrum, float f) const;
    // Linear A-weighting gains (gain, 0) of bins 0..n/2 at sampleRate into out[n/2+1].
    void BuildWeightingCurve(FftComplex* out, int n) const;

    std::int32_t size = 0;    // transform size N, samples
    float sampleRate = 0.0f;  // Hz
};

// The process-wide FFT object: the analyses set its size and sampleRate before use.
extern FFT SharedFft;
// For tests: size and sampleRate back to 0.
void ResetSharedFft();

// Window modes of MakeKaiserWindow and CosineWindow.
constexpr int kWindowUnitMean = 1;  // any other value: unit RMS

// Fills out[count] with a Kaiser window spanning all count points, normalised to unit mean
// (mode 1) or unit RMS (any other mode).
void MakeKaiserWindow(float* out, int count, float beta, int mode);
// Fills out[count] with a - (1 - a) cos(2 pi (i + 0.5) / count) (0.54 Hamming, 0.5 Hann),
// normalised like MakeKaiserWindow.
void CosineWindow(float* out, int count, float a, int mode);
// Modified Bessel function of the first kind, order zero (series, at most 50 terms).
double BesselI0(double x);
// Multiplies bins 0..n/2 by 2/n (a float factor); returns n/2.
int ScaleHalfSpectrum(float* spectrum, int n);

// Half the summed squared amplitudes of the bins from fLo to fHi (DC and Nyquist counted twice):
// the mean square of the band for an amplitude spectrum of an n-point transform.
float BandPower(const float* spectrum, int n, float fLo, float fHi, float sampleRate);
// 20 lg sqrt(sum of squared amplitudes from fLo to fHi), no doubling of DC or Nyquist.
float BandLevelDb(const float* spectrum, int n, float fLo, float fHi, float sampleRate);
// Largest interpolated value of the spectrum within f (1 +- relWidth), probing in steps of the
// factor (1 + step), on SharedFft's size and rate; the value at f when no probe is larger.
float FindPeakLevel(const float* spectrum, float f, float relWidth, float step);
// The frequency of FindPeakLevel's value (f itself when no probe is larger).
float FindPeakFrequency(const float* spectrum, float f, float relWidth, float step);

// A point of the A-weighting table.
struct WeightingPoint {
    float hz;
    float db;
};
constexpr int kWeightingPointCount = 17;
// The A-weighting table, ascending in frequency.
extern const WeightingPoint WeightingBreakpoints[kWeightingPointCount];
