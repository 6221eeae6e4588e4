#pragma once
// An image as three planes of floats, one value 0..255 per pixel and colour, with a table of row
// pointers per plane. The image owns all six arrays.
#include <cstdint>
#include <memory>

class RgbImage {
public:
    RgbImage(std::uint32_t width, std::int32_t height);
    ~RgbImage();
    RgbImage(const RgbImage&) = delete;
    RgbImage& operator=(const RgbImage&) = delete;

    // Nothing when the size is unchanged; otherwise frees and, unless a side is 0, allocates
    // the planes and row tables (values as allocated, not cleared). Throws std::bad_alloc.
    void Resize(std::uint32_t newWidth, std::int32_t newHeight);
    // Releases the arrays: size 0 x 0, pointers null.
    void Free();

    float** redRows = nullptr;
    float** greenRows = nullptr;
    float** blueRows = nullptr;
    float* redPlane = nullptr;
    float* greenPlane = nullptr;
    float* bluePlane = nullptr;
    std::uint32_t width = 0;
    std::int32_t height = 0;

private:
    std::unique_ptr<float[]> planes_[3];
    std::unique_ptr<float*[]> rows_[3];
};
