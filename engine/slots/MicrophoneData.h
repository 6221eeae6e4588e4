#pragma once
// Microphone data files (".mdf", text, read only): a microphone's response curve, which
// replaces the curves of a copy of a frequency-response result.
//
// Lines (every line read after a skip of white space, so empty lines do not count):
//   1      "MDF" and at least one further character
//   2, 3   any text
//   4      "Model=" and the model name
//   5      "Serial=" and the serial number
//   6, 7   any text
//   8      "Points=" and the number of points n
//   9      any text
//   10..   n rows of four numbers: index (ignored), frequency in Hz (0 or above, strictly
//          ascending), level in dB, ignored
#include "engine/slots/ResultsFile.h"
#include "engine/measurements/fr/TestDataFR.h"

// Reads a microphone data file and puts into results[0] a copy of source whose every curve
// holds the microphone's level at each point of source's axis (linear between the file's
// points; below its first point and above its last, the level of that point), with all four
// spreads recomputed, named "<model> #<serial>"; the other entries are null. When source's axis
// reaches beyond the file's points the user is told so once (entry 604), and the result is
// still made. False when the file cannot be opened (entry 345) or does not match its format,
// told with what is wrong and on which line: a line that lacks its leading text (597), a file
// that ends too early, fewer rows than announced included (598), a line longer than 1023
// characters (599), a point row that is not four finite numbers (600), a negative frequency
// (601), frequencies that do not ascend strictly (602), a point count below two (603); a level
// on source's axis that overflows gets entry 346, a name that is not a regular file the
// not-a-regular-file entry. Each failure is told once, here: the caller shows nothing more.
bool LoadMicrophoneData(const char* path, ResultArray& results, const TestDataFR& source);
