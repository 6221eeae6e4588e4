#pragma once
// A segmented peak-level bar in the style of a hardware meter: segments stacked from the lowest
// level at the bottom to 0 dB at the top, green, yellow and red by level, lit up to the current
// level, with a limited fall speed and an optional held peak. It also draws single lamps. It is
// not a window: its owner feeds it levels and lets it paint into the owner's paint device at
// pixel positions. Levels are dB; -8888 means "no level". UI thread only.
#include <cstdint>

class QPainter;

class CLevelMeter {
public:
    using Colour = std::uint32_t;  // 0x00BBGGRR

    static constexpr float kNoLevel = -8888.0f;

    // segments > 0; lowestDb < 0 is the level of segment 0.
    CLevelMeter(int segments, float lowestDb);
    virtual ~CLevelMeter();
    CLevelMeter(const CLevelMeter&) = delete;
    CLevelMeter& operator=(const CLevelMeter&) = delete;

    // Feeds a new level: one time step of updateInterval units for the fall limit and the hold.
    void SetLevel(float x);

    // Draws the bar at (left, top); its height is 3 pixels per segment plus 3 (bottom is not
    // used). Full: frame, black inside, every segment lit or unlit (and the held peak dropped).
    // Incremental: only the segments that changed since the previous level, and the peak.
    void Paint(QPainter& dc, int left, int top, int right, int bottom, bool incremental);
    // A lamp: the frame and black inside when framed, then the rectangle inset by 2 pixels in
    // colour. Right and bottom lie outside the rectangle.
    void PaintSolid(QPainter& dc, int left, int top, int right, int bottom, Colour colour);
    // The sunken frame: button-shadow lines along the top and the left edge, button-highlight
    // lines along the bottom and the right edge.
    void DrawFrame(QPainter& dc, int left, int top, int right, int bottom);
    // Segment i (0 at the bottom) of the last painted bar: a bar 2 pixels high whose top lies at
    // bottom - 3i - 4. Indices outside 0 .. segments-1 draw nothing.
    void DrawLitSegment(QPainter& dc, int i);
    void DrawUnlitSegment(QPainter& dc, int i);

    // The segment a level falls into: trunc((x - lowestDb) / dbPerSegment).
    int SegmentOf(float x) const;
    // The level segment i stands for.
    float SegmentLevel(int i) const;

    float updateInterval = 0.5f;  // time units per SetLevel
    bool framed = true;           // sunken frame, black inside, segments inset by 2 pixels
    float peakLevel = kNoLevel;   // the held peak
    float fallRate = 60.0f;       // dB per time unit
    float holdTime = 1.0f;        // time units a peak is held
    float greenBelow = -1.1f;
    float yellowBelow = -0.5f;
    std::int32_t segments;
    float lowestDb;
    float dbPerSegment;
    float level = kNoLevel;
    float previousLevel = kNoLevel;
    float previousPeak = kNoLevel;
    float holdTimer = 1.0f;
    bool peakMoved = false;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // the last drawing rectangle

    // Segment colours, unlit and lit.
    static constexpr Colour kUnlitRed = 0x000064;     // RGB(100, 0, 0)
    static constexpr Colour kUnlitYellow = 0x004646;  // RGB(70, 70, 0)
    static constexpr Colour kUnlitGreen = 0x004B00;   // RGB(0, 75, 0)
    static constexpr Colour kLitRed = 0x0000F5;       // RGB(245, 0, 0)
    static constexpr Colour kLitYellow = 0x00F0F0;    // RGB(240, 240, 0)
    static constexpr Colour kLitGreen = 0x00FF00;     // RGB(0, 255, 0)

private:
    static bool HasLevel(float x) { return !(x < -8688.0f); }
    void DrawSegment(QPainter& dc, int i, bool lit);
    void PaintChanges(QPainter& dc);
};
