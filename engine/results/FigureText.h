#pragma once
// The texts of the distortion percentages: one rule for the results table's summaries, the
// details windows and the HTML reports, so that each shows at least the digits of the others.
#include <string>

// value in a printf format with one fixed-point conversion ("%1.4f", "%+1.4f"), as the format
// gives it for 0, for negative values and from 0.001 up. Between 0 and 0.001 four decimals would
// leave one significant digit or none (a measured 3e-6 % would read "0.0000"), so there the
// value gets two significant digits in the format's sign style: "0.00034", and in exponent form
// below 0.0001, where plain decimals would outgrow a result cell: "1.9e-06", "+5.0e-07".
std::string FigureText(const char* format, double value);

// A distortion percentage as the results table shows it: "%1.3f" from 0.01, "%1.4f" below
// (compared in single precision, as the summaries always were), through FigureText.
std::string PercentText(double percent);
