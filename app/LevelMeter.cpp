/*
 * Keeps a level in decibels with a held peak and paints both as a column of segments. SetLevel
 * limits the fall, moves the peak and remembers the previous values; Paint then draws either
 * everything or, through PaintChanges, just what differs. The incremental way relies on the screen
 * still showing previousLevel, so it needs a full paint first and then one paint after each
 * SetLevel.
 */
#include "app/LevelMeter.h"

#include <QColor>
#include <QPainter>
#include <cassert>

#include "platform/gdi/MemoryDc.h"

namespace {

QColor ToQt(CLevelMeter::Colour c)
{
    return QColor(gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c));
}

// Fills the pixels x0 .. x1-1, y0 .. y1-1.
void Fill(QPainter& dc, int x0, int y0, int x1, int y1, CLevelMeter::Colour c)
{
    if (x1 > x0 && y1 > y0)
        dc.fillRect(x0, y0, x1 - x0, y1 - y0, ToQt(c));
}

}  // namespace

CLevelMeter::CLevelMeter(int segmentCount, float lowest)
    : segments(segmentCount), lowestDb(lowest), dbPerSegment(-lowest / static_cast<float>(segmentCount))
{
    assert(segmentCount > 0 && lowest < 0.0f);
}

CLevelMeter::~CLevelMeter() = default;

// The cast drops the fraction: with lowestDb = -60 and 20 segments of 3 dB, -31 gives 9.67 and so
// segment 9. Results outside 0 to segments - 1 are possible; DrawSegment ignores them.
int CLevelMeter::SegmentOf(float x) const
{
    return static_cast<int>((x - lowestDb) / dbPerSegment);
}

float CLevelMeter::SegmentLevel(int i) const
{
    return lowestDb + static_cast<float>(i) * dbPerSegment;
}

void CLevelMeter::SetLevel(float x)
{
    const float old = level;
    previousLevel = old;
    if (!HasLevel(x)) {
        level = x;
        peakLevel = kNoLevel;
        return;
    }
    // A rise makes the quotient negative and passes unlimited. With a fallRate of 20 and an
    // interval of 0.1, a drop from -10 to -30 stops at -12.
    if ((old - x) / updateInterval > fallRate)
        x = old - fallRate * updateInterval;
    level = x;
    // The hold time has run out: the peak moves to previousPeak so that the next incremental paint
    // can darken it, and a new peak waits for a later call.
    if (holdTimer < 0.0f) {
        peakMoved = true;
        holdTimer = 0.0f;
        previousPeak = peakLevel;
        peakLevel = kNoLevel;
        return;
    }
    if (old > x && old > peakLevel) {
        peakMoved = true;
        previousPeak = peakLevel;
        peakLevel = old;
        holdTimer = holdTime;
    }
    if (HasLevel(peakLevel))
        holdTimer -= updateInterval;
}

void CLevelMeter::DrawFrame(QPainter& dc, int l, int t, int r, int b)
{
    Fill(dc, l, t, r, t + 1, gdi::kButtonShadow);          // top, full width
    Fill(dc, l, t + 1, l + 1, b, gdi::kButtonShadow);      // left, below it
    Fill(dc, l + 1, b - 1, r, b, gdi::kWhite);             // bottom, from left + 1
    Fill(dc, r - 1, t + 1, r, b - 1, gdi::kWhite);         // right, top + 1 .. bottom - 2
}

void CLevelMeter::PaintSolid(QPainter& dc, int l, int t, int r, int b, Colour colour)
{
    if (framed) {
        DrawFrame(dc, l, t, r, b);
        Fill(dc, l + 1, t + 1, r - 1, b - 1, gdi::kBlack);
    }
    Fill(dc, l + 2, t + 2, r - 2, b - 2, colour);
}

void CLevelMeter::DrawSegment(QPainter& dc, int i, bool lit)
{
    if (i < 0 || i >= segments)
        return;
    const float d = SegmentLevel(i);
    Colour c = 0;
    if (d < greenBelow)
        c = lit ? kLitGreen : kUnlitGreen;
    else if (d < yellowBelow)
        c = lit ? kLitYellow : kUnlitYellow;
    else
        c = lit ? kLitRed : kUnlitRed;
    const int y = bottom - 3 * i - 4;
    const int inset = framed ? 2 : 0;
    Fill(dc, left + inset, y, right - inset, y + 2, c);
}

void CLevelMeter::DrawLitSegment(QPainter& dc, int i) { DrawSegment(dc, i, true); }

void CLevelMeter::DrawUnlitSegment(QPainter& dc, int i) { DrawSegment(dc, i, false); }

void CLevelMeter::PaintChanges(QPainter& dc)
{
    const int now = SegmentOf(level);
    const int before = SegmentOf(previousLevel);
    const bool fell = level < previousLevel;
    // Both ranges reach one segment past the old edge. Falling from segment 7 to 4 darkens 5 to 8,
    // rising from 4 to 7 lights 3 to 7.
    if (fell) {
        // The segments above the new level up to the previous one go dark.
        for (int i = now + 1; i <= before + 1; ++i)
            DrawUnlitSegment(dc, i);
    } else {
        for (int i = before - 1; i <= now; ++i)
            DrawLitSegment(dc, i);
    }
    const float compared = fell ? previousLevel : level;
    if (peakMoved && compared < previousPeak)
        DrawUnlitSegment(dc, SegmentOf(previousPeak));
    peakMoved = false;
    if (HasLevel(peakLevel))
        DrawLitSegment(dc, SegmentOf(peakLevel));
}

void CLevelMeter::Paint(QPainter& dc, int l, int t, int r, int /*b*/, bool incremental)
{
    left = l;
    top = t;
    right = r;
    // The height follows from the segment count, 3 rows each plus 3: 10 segments from t = 0 give
    // 33, with segment 0 in rows 29 and 30 and segment 9 in rows 2 and 3.
    bottom = t + 3 * segments + 3;
    if (incremental && HasLevel(level)) {
        PaintChanges(dc);
        return;
    }
    if (framed) {
        DrawFrame(dc, left, top, right, bottom);
        Fill(dc, left + 1, top + 1, right - 1, bottom - 1, gdi::kBlack);
    }
    const int lit = HasLevel(level) ? SegmentOf(level) : -1;
    for (int i = 0; i < segments; ++i)
        DrawSegment(dc, i, i <= lit);
    if (HasLevel(level))
        peakLevel = kNoLevel;
}
