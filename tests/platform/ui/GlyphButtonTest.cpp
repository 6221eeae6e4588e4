/*
 * Draws glyph buttons into images and checks the pixels: where the glyph and the caption land, how
 * the frame changes when pressed, and which palette colours replace the greys of a bitmap. The
 * fixture registers a plain blue glyph under a test id before each test; a button is given that
 * id, sized and rendered, and the glyph is found again as the box around all blue pixels. Captions
 * are found the same way by the palette's text colour. Expected colours come from the palette in
 * use, so the tests do not depend on a theme.
 */
#include "platform/ui/GlyphButton.h"
#include "platform/ui/Glyphs.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <QImage>
#include <QPalette>

using namespace uitest;

namespace {

constexpr int kTestGlyph = 9001;
// The top byte is full opacity, which pixels read from an RGB32 image also carry, so the two can
// be compared directly.
constexpr QRgb kBlue = 0xFF0000FF;

// A solid blue 8 x 6 glyph: blue is none of the four mapped greys, so it is drawn as it stands.
void RegisterTestGlyph()
{
    QImage g(8, 6, QImage::Format_RGB32);
    g.fill(kBlue);
    ui::RegisterGlyph(kTestGlyph, g);
}

// Grows a box around every matching pixel; when none matches, the result is an empty rectangle.
QRect BoundsOf(const QImage& image, const std::function<bool(QRgb)>& match)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (match(image.pixel(x, y)))
                r = r.united(QRect(x, y, 1, 1));
        }
    }
    return r;
}

// Converting to RGB32 gives every pixel full opacity, so comparisons with kBlue and palette
// colours are exact. The button need not be shown for this.
QImage Render(CGlyphButton& b) { return b.grab().toImage().convertToFormat(QImage::Format_RGB32); }

class GlyphButtonTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        RegisterTestGlyph();
    }
};

TEST_F(GlyphButtonTest, GlyphWithoutCaptionIsCentredWithHalvesTruncated)
{
    struct Case {
        int w, h, x, y;
    };
    // x = (w - 8) / 2, y = (h - 6) / 2, both truncated.
    const Case cases[] = {{60, 24, 26, 9}, {61, 25, 26, 9}, {18, 18, 5, 6}, {19, 19, 5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        CGlyphButton b;
        b.SetGlyph(kTestGlyph);
        b.resize(c.w, c.h);
        // The box must measure exactly 8 x 6, so a scaled or clipped glyph fails as well. At 61 x
        // 25 the free space is 53 and 19, and the halves 26.5 and 9.5 are cut to 26 and 9.
        EXPECT_EQ(BoundsOf(Render(b), [](QRgb p) { return p == kBlue; }), QRect(c.x, c.y, 8, 6));
    }
}

TEST_F(GlyphButtonTest, GlyphWithCaptionStartsAThirdOfTheFreeWidthFromTheLeft)
{
    CGlyphButton b;
    b.SetGlyph(kTestGlyph);
    b.setText("Save");
    b.resize(90, 24);
    // The caption's width depends on the font of the machine, so the expected place is worked out
    // from it instead of being a fixed number.
    const int textWidth = QFontMetrics(b.font()).horizontalAdvance(QStringLiteral("Save"));
    const int freeWidth = 90 - textWidth - 8;
    // Rounds to the nearest pixel, unlike the truncation used without a caption: a free width of
    // 59 gives 19.67 and so 20.
    const int x = static_cast<int>(freeWidth / 3.0 + 0.5);
    const QImage image = Render(b);
    EXPECT_EQ(BoundsOf(image, [](QRgb p) { return p == kBlue; }), QRect(x, 9, 8, 6));

    // The caption is centred in the area that starts one glyph width from the left edge.
    const QRgb text = b.palette().color(QPalette::ButtonText).rgb();
    // Keeps the box inside the two-pixel frame. Only pixels of the pure text colour count, so
    // smoothed letter edges are left out, one reason for the tolerance below.
    const QRect ink = BoundsOf(image, [text](QRgb p) { return p == text; }).intersected(QRect(2, 2, 86, 20));
    ASSERT_FALSE(ink.isEmpty());
    const double centre = ink.x() + ink.width() / 2.0;
    // The expected centre is 49, four pixels right of the button's own middle at 45, so a
    // tolerance of 2 still tells the two apart.
    EXPECT_NEAR(centre, 8 + (90 - 8) / 2.0, 2.0);
}

TEST_F(GlyphButtonTest, WithoutGlyphTheCaptionIsCentredInTheWholeButton)
{
    CGlyphButton b;
    b.setText("About...");
    b.resize(100, 24);
    const QRgb text = b.palette().color(QPalette::ButtonText).rgb();
    const QRect ink = BoundsOf(Render(b), [text](QRgb p) { return p == text; }).intersected(QRect(2, 2, 96, 20));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.x() + ink.width() / 2.0, 50.0, 2.0);
    // The height of the ink depends on the letters and the font, so more play is allowed here than
    // across.
    EXPECT_NEAR(ink.y() + ink.height() / 2.0, 12.0, 3.0);
}

TEST_F(GlyphButtonTest, PressedButtonDrawsThePushedFrameAndKeepsTheGlyphInPlace)
{
    CGlyphButton b;
    b.SetGlyph(kTestGlyph);
    b.resize(18, 18);
    const QPalette pal = b.palette();
    const QImage up = Render(b);
    b.setDown(true);
    const QImage down = Render(b);
    // The frame is two pixels deep, and 17 is the last pixel of an 18-pixel side. Pressing swaps
    // the light top left corner for Shadow outside and Dark inside.
    EXPECT_EQ(up.pixel(0, 0), pal.color(QPalette::Midlight).rgb());
    EXPECT_EQ(up.pixel(1, 1), pal.color(QPalette::Light).rgb());
    EXPECT_EQ(up.pixel(17, 17), pal.color(QPalette::Shadow).rgb());
    EXPECT_EQ(up.pixel(16, 16), pal.color(QPalette::Dark).rgb());
    EXPECT_EQ(down.pixel(0, 0), pal.color(QPalette::Shadow).rgb());
    EXPECT_EQ(down.pixel(1, 1), pal.color(QPalette::Dark).rgb());
    auto blue = [](QRgb p) { return p == kBlue; };
    EXPECT_EQ(BoundsOf(up, blue), BoundsOf(down, blue));
}

TEST_F(GlyphButtonTest, GreysOfTheBitmapBecomeButtonColours)
{
    QImage art(4, 1, QImage::Format_RGB32);
    art.setPixel(0, 0, qRgb(0, 0, 0));
    art.setPixel(1, 0, qRgb(128, 128, 128));
    art.setPixel(2, 0, qRgb(192, 192, 192));
    art.setPixel(3, 0, qRgb(255, 255, 255));
    // Each role gets a colour of its own, so a grey mapped to the wrong role cannot pass
    // unnoticed.
    QPalette pal;
    pal.setColor(QPalette::ButtonText, QColor(1, 2, 3));
    pal.setColor(QPalette::Dark, QColor(4, 5, 6));
    pal.setColor(QPalette::Button, QColor(7, 8, 9));
    pal.setColor(QPalette::Light, QColor(10, 11, 12));
    const QImage mapped = ui::MapGlyphColours(art, pal);
    EXPECT_EQ(mapped.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(mapped.pixel(1, 0), qRgb(4, 5, 6));
    EXPECT_EQ(mapped.pixel(2, 0), qRgb(7, 8, 9));
    EXPECT_EQ(mapped.pixel(3, 0), qRgb(10, 11, 12));
}

TEST_F(GlyphButtonTest, TheProgramsGlyphsAreBuiltIn)
{
    for (int id : {1076, 1081, 145, 146, 147, 148, 152, 154, 155, 1084}) {
        SCOPED_TRACE(id);
        const QImage g = ui::GlyphBitmap(id);
        EXPECT_FALSE(g.isNull());
        EXPECT_LE(g.width(), 14);
        EXPECT_LE(g.height(), 14);
    }
    // An id without a glyph gives a null image, which is what makes the check in the loop above
    // meaningful.
    EXPECT_TRUE(ui::GlyphBitmap(4242).isNull());
}

}  // namespace
