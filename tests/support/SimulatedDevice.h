#pragma once
// A simulated device under test: turns a generated test signal into a "recording" with known
// impairments, set independently per channel, so that each measurement can be checked against
// the value its impairment implies.
//
// Per channel, in this order: the card's band limit on the way out, static polynomial
// nonlinearity, biquad filters, gain and polarity, the band limit again on the way in, crosstalk
// from the other channel (taken after that channel's own chain, through the leak path's own
// filters), DC offset, white noise, delay, then quantisation of both channels to a format code.
#include <cstdint>
#include <memory>
#include <vector>

class CWaveformData;

namespace testsupport {

// Direct-form-I biquad, normalised (a0 = 1).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    // Magnitude in dB at frequency f for sample rate fs.
    double MagnitudeDb(double f, double fs) const;

    // Bilinear-transform designs (cookbook forms).
    static Biquad FirstOrderLowPass(double fc, double fs);
    static Biquad FirstOrderHighPass(double fc, double fs);
    static Biquad Peaking(double f0, double gainDb, double q, double fs);
    static Biquad LowPass(double fc, double q, double fs);   // second order, quality q
    static Biquad HighPass(double fc, double q, double fs);  // second order, quality q
    static Biquad Notch(double f0, double q, double fs);     // zero gain at f0, quality q
};

// A Butterworth low-pass or high-pass of even order (2, 4, 6, 8) with its -3 dB point at fc: the
// cookbook second-order sections with the Butterworth qualities.
std::vector<Biquad> ButterworthLowPass(int order, double fc, double fs);
std::vector<Biquad> ButterworthHighPass(int order, double fc, double fs);

// A real card's band limits: the converters' anti-alias filter, a linear-phase low-pass
// (Kaiser-window design, centred so that it adds no delay), and the AC coupling of the analogue
// stages, a first-order high-pass. A card passes the signal through both twice, once on the way
// out and once on the way in; its noise is added after them (white up to half the rate).
struct BandLimit {
    double lowPassShare = 0.0;       // middle of the low-pass's transition band, share of the rate; 0: none
    double transitionShare = 0.0;    // width of that band, share of the rate
    double stopbandDb = 100.0;       // attenuation from the end of the transition band up
    double highPassHz = 0.0;         // -3 dB corner of the AC coupling, Hz; 0: none

    // A card of 44.1 and 48 kHz converters: flat to 0.4535 of the rate (20 kHz at 44.1 kHz),
    // 100 dB down from 0.477 of the rate, AC coupled at 5 Hz. Through both passes the top
    // tones of a multitone arrive below the card's noise.
    static BandLimit TypicalCard();

    bool Any() const { return lowPassShare > 0.0 || highPassHz > 0.0; }
    // The low-pass's taps (an odd count; their sum is 1); none without a low-pass.
    std::vector<double> LowPassTaps() const;
    // Magnitude in dB of one pass (out or in) at frequency f for sample rate fs, from the taps'
    // and the high-pass's transfer functions; the card as a whole is twice this.
    double PassMagnitudeDb(double f, double fs) const;
};

struct ChannelImpairment {
    double gainDb = 0.0;
    bool invert = false;
    double dcOffset = 0.0;
    double noiseRms = 0.0;                  // white Gaussian noise, linear RMS
    std::vector<double> polynomial;         // a2, a3, ...: y = x + a2 x^2 + a3 x^3 + ...
    std::vector<Biquad> filters;
    double crosstalkFromOther = 0.0;        // linear factor of the other channel added here
    std::vector<Biquad> crosstalkFilters;   // the leak path: the other channel passes these first
    int delaySamples = 0;                   // whole samples, >= 0
};

struct DeviceImpairment {
    ChannelImpairment left;
    ChannelImpairment right;
    int formatCode = 33;        // 8, 16, 24, 32 integer PCM; 33 float (no quantisation)
    bool dither = false;        // triangular dither of one step before quantising
    std::uint32_t seed = 12345; // noise and dither generator seed
    int tailSamples = 0;        // silence (plus noise) appended after the signal
    int leadSamples = 0;        // silence (plus noise) put before the signal
    BandLimit bandLimit;        // none by default: flat from DC to half the rate
};

// The recording of `input` through the device. The result has
// leadSamples + input.count + max delay + tailSamples samples at the input's rate.
std::unique_ptr<CWaveformData> Simulate(const CWaveformData& input, const DeviceImpairment& device);

// THD of a pure tone of amplitude `amplitude` through y = x + a2 x^2 + a3 x^3 (+ a4 x^4 + a5 x^5),
// as a ratio (harmonic RMS / fundamental RMS), from the Chebyshev expansion of the powers of a
// cosine. Also returns the fundamental's amplitude after the polynomial.
double PolynomialThd(const std::vector<double>& polynomial, double amplitude,
                     double* fundamental = nullptr);

}  // namespace testsupport
