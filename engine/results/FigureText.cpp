/*
 * Formats percentages so that small ones keep significant digits: 0.0004 is passed on with "%1.4f"
 * but comes out as "0.00040", because FigureText replaces the format below 0.001.
 */
#include "engine/results/FigureText.h"

#include <cstdio>
#include <cstring>

std::string FigureText(const char* format, double value)
{
    char text[64];
    if (value > 0.0 && value < 0.001) {
        // '#' keeps the second digit when it is a zero: "0.00050", "5.0e-07".
        const bool withSign = std::strchr(format, '+') != nullptr;
        std::snprintf(text, sizeof text, withSign ? "%+#.2g" : "%#.2g", value);
    } else {
        std::snprintf(text, sizeof text, format, value);
    }
    return text;
}

std::string PercentText(double percent)
{
    return FigureText(static_cast<float>(percent) < 0.01f ? "%1.4f" : "%1.3f", percent);
}
