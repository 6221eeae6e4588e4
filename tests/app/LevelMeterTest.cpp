// The level meter: segment colours and positions, the fall limit, the held peak and lamps.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

#include "app/LevelMeter.h"

namespace {

constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kShadow = 0xFFA0A0A0;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kLitGreen = 0xFF00FF00, kLitYellow = 0xFFF0F000, kLitRed = 0xFFF50000;
constexpr QRgb kUnlitGreen = 0xFF004B00, kUnlitYellow = 0xFF464600, kUnlitRed = 0xFF640000;

// A bar of 60 segments from -30 dB painted at left 30, top 55, right 45, as the level window
// paints its left bar: 183 pixels high, so its bottom edge is y = 238.
constexpr int kLeft = 30, kTop = 55, kRight = 45, kBottom = kTop + 3 * 60 + 3;

QImage Canvas()
{
    QImage image(260, 260, QImage::Format_RGB32);
    image.fill(kGrey);
    return image;
}

void PaintBar(CLevelMeter& meter, QImage& image, bool incremental)
{
    QPainter dc(&image);
    meter.Paint(dc, kLeft, kTop, kRight, 0, incremental);
}

// Colour of segment i at the middle of the bar; both of its rows must agree.
QRgb Segment(const QImage& image, int i)
{
    const int y = kBottom - 3 * i - 4;
    const QRgb c = image.pixel(37, y);
    EXPECT_EQ(image.pixel(37, y + 1), c) << "segment " << i << " is 2 pixels high";
    EXPECT_EQ(image.pixel(kLeft + 2, y), c) << "segment " << i << " starts 2 pixels inside";
    EXPECT_EQ(image.pixel(kRight - 3, y), c) << "segment " << i << " ends 2 pixels inside";
    EXPECT_EQ(image.pixel(kRight - 2, y), kBlack) << "segment " << i;
    return c;
}

TEST(LevelMeter, FullPaintLightsSegmentsUpToTheLevel)
{
    const struct {
        float level;
        std::vector<std::pair<int, QRgb>> segments;
    } cases[] = {
        // 0.5 dB per segment: segment 57 is -1.5 dB (green), 58 is -1.0 (yellow), 59 is -0.5 (red).
        {-1.0f, {{0, kLitGreen}, {57, kLitGreen}, {58, kLitYellow}, {59, kUnlitRed}}},
        {0.0f, {{0, kLitGreen}, {57, kLitGreen}, {58, kLitYellow}, {59, kLitRed}}},
        {-20.0f, {{19, kLitGreen}, {20, kLitGreen}, {21, kUnlitGreen}, {58, kUnlitYellow}}},
        {CLevelMeter::kNoLevel, {{0, kUnlitGreen}, {57, kUnlitGreen}, {58, kUnlitYellow}, {59, kUnlitRed}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        CLevelMeter meter(60, -30.0f);
        meter.SetLevel(c.level);
        QImage image = Canvas();
        PaintBar(meter, image, false);
        for (const auto& [index, colour] : c.segments)
            EXPECT_EQ(Segment(image, index), colour) << "segment " << index;
    }
}

TEST(LevelMeter, FrameIsSunkenWithABlackInside)
{
    CLevelMeter meter(60, -30.0f);
    QImage image = Canvas();
    PaintBar(meter, image, false);
    EXPECT_EQ(image.pixel(kLeft, kTop), kShadow);            // top edge, full width
    EXPECT_EQ(image.pixel(kRight - 1, kTop), kShadow);
    EXPECT_EQ(image.pixel(kLeft, kBottom - 1), kShadow);     // left edge
    EXPECT_EQ(image.pixel(kLeft + 1, kBottom - 1), kWhite);  // bottom edge from left + 1
    EXPECT_EQ(image.pixel(kRight - 1, kTop + 1), kWhite);    // right edge
    EXPECT_EQ(image.pixel(kLeft + 1, kTop + 1), kBlack);
    EXPECT_EQ(image.pixel(37, kTop + 1), kBlack);            // above the top segment
    EXPECT_EQ(image.pixel(37, kBottom - 2), kBlack);         // below segment 0
    EXPECT_EQ(image.pixel(37, kBottom - 5), kBlack);         // between segments 0 and 1
    EXPECT_EQ(image.pixel(kRight, 100), kGrey);              // nothing outside
    EXPECT_EQ(image.pixel(37, kBottom), kGrey);
}

TEST(LevelMeter, LevelFallsAtMostThirtyDecibelsPerStepAndRisesAtOnce)
{
    CLevelMeter meter(60, -30.0f);
    const struct {
        float in, level;
    } steps[] = {{0.0f, 0.0f}, {-60.0f, -30.0f}, {-60.0f, -60.0f}, {-5.0f, -5.0f}, {-100.0f, -35.0f}};
    for (const auto& s : steps) {
        meter.SetLevel(s.in);
        EXPECT_EQ(meter.level, s.level) << s.in;
    }
    meter.SetLevel(CLevelMeter::kNoLevel);
    EXPECT_EQ(meter.level, CLevelMeter::kNoLevel);
    EXPECT_EQ(meter.peakLevel, CLevelMeter::kNoLevel);
}

TEST(LevelMeter, PeakIsHeldForOneTimeUnitThenDropped)
{
    CLevelMeter meter(60, -30.0f);
    meter.SetLevel(-2.0f);
    const float peaks[] = {-2.0f, -2.0f, -2.0f, CLevelMeter::kNoLevel};
    for (float peak : peaks) {
        meter.SetLevel(-10.0f);
        EXPECT_EQ(meter.peakLevel, peak);
    }
}

TEST(LevelMeter, IncrementalPaintDarkensTheFallAndShowsThePeak)
{
    CLevelMeter meter(60, -30.0f);
    meter.SetLevel(-2.0f);
    QImage image = Canvas();
    PaintBar(meter, image, false);
    meter.SetLevel(-10.0f);  // the peak of -2 dB is held
    PaintBar(meter, image, true);
    EXPECT_EQ(Segment(image, 40), kLitGreen);    // -10 dB
    EXPECT_EQ(Segment(image, 41), kUnlitGreen);
    EXPECT_EQ(Segment(image, 55), kUnlitGreen);
    EXPECT_EQ(Segment(image, 56), kLitGreen);    // the held peak
    EXPECT_EQ(Segment(image, 57), kUnlitGreen);

    PaintBar(meter, image, false);  // a full paint drops the peak
    EXPECT_EQ(Segment(image, 56), kUnlitGreen);
    EXPECT_EQ(meter.peakLevel, CLevelMeter::kNoLevel);
}

TEST(LevelMeter, LampOfOneSegmentIsRedAndSolidLampsFillInsideTheFrame)
{
    CLevelMeter lamp(1, -0.5f);
    EXPECT_EQ(lamp.SegmentLevel(0), -0.5f);
    lamp.SetLevel(0.0f);
    QImage image = Canvas();
    {
        QPainter dc(&image);
        lamp.Paint(dc, 10, 10, 25, 0, false);
        lamp.PaintSolid(dc, 150, 120, 165, 135, 0x0000FF);
    }
    EXPECT_EQ(image.pixel(15, 10 + 6 - 4), kLitRed);  // bottom 16, the segment's top at 12
    EXPECT_EQ(image.pixel(150, 120), kShadow);
    EXPECT_EQ(image.pixel(164, 134), kWhite);
    EXPECT_EQ(image.pixel(151, 121), kBlack);
    EXPECT_EQ(image.pixel(152, 122), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(162, 132), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(163, 132), kBlack);
}

}  // namespace
