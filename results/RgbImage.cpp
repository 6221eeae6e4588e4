/*
 * Keeps each colour's floats in one contiguous block and gives callers two ways in: the plane
 * pointer, or a row table pointing into that block. Resize goes through Free, so pointers taken
 * before a change of size must be fetched again.
 */
#include "results/RgbImage.h"

RgbImage::RgbImage(std::uint32_t newWidth, std::int32_t newHeight)
{
    Resize(newWidth, newHeight);
}

RgbImage::~RgbImage()
{
    Free();
}

void RgbImage::Free()
{
    for (int c = 0; c < 3; ++c) {
        planes_[c].reset();
        rows_[c].reset();
    }
    redRows = greenRows = blueRows = nullptr;
    redPlane = greenPlane = bluePlane = nullptr;
    width = 0;
    height = 0;
}

void RgbImage::Resize(std::uint32_t newWidth, std::int32_t newHeight)
{
    if (newWidth == width && newHeight == height)
        return;
    Free();
    width = newWidth;
    height = newHeight < 0 ? 0 : newHeight;
    // Leaves before the count is computed: a negative height, taken as 0 above, would convert to a
    // huge size there.
    if (width == 0 || height == 0)
        return;
    const std::size_t count = static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight);
    for (int c = 0; c < 3; ++c) {
        planes_[c] = std::make_unique_for_overwrite<float[]>(count);
        rows_[c] = std::make_unique_for_overwrite<float*[]>(static_cast<std::size_t>(newHeight));
        // With a width of 4, row 2 starts at element 8 of the plane.
        for (std::int32_t i = 0; i < newHeight; ++i)
            rows_[c][i] = planes_[c].get() + static_cast<std::size_t>(i) * newWidth;
    }
    redPlane = planes_[0].get();
    greenPlane = planes_[1].get();
    bluePlane = planes_[2].get();
    redRows = rows_[0].get();
    greenRows = rows_[1].get();
    blueRows = rows_[2].get();
}
