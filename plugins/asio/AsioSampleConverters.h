#pragma once
// Block converters between one channel of a driver's half-buffer and the float samples of a
// transfer slot (full scale +-1.0), one per driver sample type and direction.
//
// Driver samples are packed without gaps; the 32-bit container types (8-11, 24-27) use 4 bytes a
// sample. MSB types store the most significant byte first, LSB types the least significant first.
// Output conversions (float -> driver) limit every integer to the field that receives it, so +1.0
// gives the field's largest value, never a wrap. For Int16LSB, Int24LSB and Int32LSB the stream's
// format code (8, 16, 24, 32, 33) also sets the precision: the value is rounded to the format's
// width and placed in the high bits of the container. The float types (3, 4, 19, 20) keep the
// container's format but carry only the stream's width for integer codes: played values are
// rounded to its steps, recorded values read as a WAV file of that width holds them; a float
// stream (33) copies them. Types without a converter (5-7, 12-15, 21-23, the DSD types) leave
// the buffers untouched.
#include <cstdint>

enum AsioSampleType : std::int32_t {
    kAsioInt16MSB = 0,
    kAsioInt24MSB = 1,
    kAsioInt32MSB = 2,
    kAsioFloat32MSB = 3,
    kAsioFloat64MSB = 4,
    kAsioInt32MSB16 = 8,
    kAsioInt32MSB18 = 9,
    kAsioInt32MSB20 = 10,
    kAsioInt32MSB24 = 11,
    kAsioInt16LSB = 16,
    kAsioInt24LSB = 17,
    kAsioInt32LSB = 18,
    kAsioFloat32LSB = 19,
    kAsioFloat64LSB = 20,
    kAsioInt32LSB16 = 24,
    kAsioInt32LSB18 = 25,
    kAsioInt32LSB20 = 26,
    kAsioInt32LSB24 = 27,
    kAsioDSDInt8LSB1 = 32,
    kAsioDSDInt8MSB1 = 33,
    kAsioDSDInt8NER8 = 40,
};

// n samples from `samples` into the driver buffer `driver`.
void AsioConvertOutput(std::int32_t type, int n, void* driver, const float* samples, std::int32_t formatCode);
// n samples from the driver buffer `driver` into `samples`.
void AsioConvertInput(std::int32_t type, int n, const void* driver, float* samples, std::int32_t formatCode);

// Bytes one sample of the type takes in a driver buffer (0 for a type that is not converted).
int AsioSampleBytes(std::int32_t type);
// The type's name ("Float32LSB"), "Unknown" for others.
const char* AsioSampleTypeName(std::int32_t type);
