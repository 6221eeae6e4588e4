/*
 * Turns a skin number into a palette for the whole application. SetSkin has CreatePaintManager
 * build the theme, then InstallPaintManager applies its palette and keeps the theme as the one
 * installed manager. The palette found at the first install is saved beside it until ResetSkins
 * puts it back. The colour helpers convert to hue, lightness and saturation and back again, which
 * is how the fill of skin 0 is derived.
 */
#include "app/Skins.h"

#include <QApplication>
#include <QColor>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Red sits in the low byte of a ColourRef, so 0x0000FF is pure red; QColor takes the channels as
// separate arguments.
QColor ToQColor(ColourRef c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The hue runs once round the circle from 0 to 1: red at 0, green at 1/3, blue at 2/3.
struct Hls {
    double h, l, s;
};

Hls ToHls(ColourRef c)
{
    const double r = (c & 0xFF) / 255.0, g = ((c >> 8) & 0xFF) / 255.0, b = ((c >> 16) & 0xFF) / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    const double l = (hi + lo) / 2.0;
    // A grey has no hue, and going on would divide by d = 0.
    if (hi == lo)
        return {0.0, l, 0.0};
    const double d = hi - lo;
    // The divisor is the widest spread possible at this lightness, which keeps s within 0 to 1.
    // For (207, 215, 180), l is 0.775 and s is 35 / 115 = 0.304.
    const double s = l <= 0.5 ? d / (hi + lo) : d / (2.0 - hi - lo);
    double h;
    if (hi == r)
        h = (g - b) / d;
    else if (hi == g)
        h = 2.0 + (b - r) / d;
    else
        h = 4.0 + (r - g) / d;
    h /= 6.0;
    // Only a red maximum with more blue than green gives a negative hue: (255, 0, 255) yields
    // -1/6, which wraps to 5/6.
    if (h < 0.0)
        h += 1.0;
    return {h, l, s};
}

// One channel's value at hue h: it rises from m1 to m2 over the first sixth, stays at m2 up to one
// half, falls back by two thirds and rests at m1.
double HueToChannel(double m1, double m2, double h)
{
    // FromHls passes hues shifted by a third either way, so h can lie outside 0 to 1; -0.13
    // becomes 0.87.
    h -= std::floor(h);
    if (h < 1.0 / 6.0)
        return m1 + (m2 - m1) * h * 6.0;
    if (h < 0.5)
        return m2;
    if (h < 2.0 / 3.0)
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
    return m1;
}

int ToByte(double x) { return std::clamp(static_cast<int>(x * 255.0 + 0.5), 0, 255); }

ColourRef FromHls(Hls c)
{
    if (c.s == 0.0)
        return Rgb(ToByte(c.l), ToByte(c.l), ToByte(c.l));
    // m2 is the largest channel and m1 the smallest; their mean is the lightness, which reverses
    // the calculation in ToHls.
    const double m2 = c.l <= 0.5 ? c.l * (1.0 + c.s) : c.l + c.s - c.l * c.s;
    const double m1 = 2.0 * c.l - m2;
    return Rgb(ToByte(HueToChannel(m1, m2, c.h + 1.0 / 3.0)), ToByte(HueToChannel(m1, m2, c.h)),
               ToByte(HueToChannel(m1, m2, c.h - 1.0 / 3.0)));
}

// With p from -1 to 1 a component within 0 to 1 stays there: 0.775 with p = -0.07 becomes 0.720.
double Adjust(double x, double p)
{
    if (p > 0.0)
        return x + p * (1.0 - x);
    if (p < 0.0)
        return x * (1.0 + p);
    return x;
}

// A palette from a window colour, a highlight and the text colour; the shades of frames and
// buttons follow from the window colour.
QPalette MakePalette(ColourRef window, ColourRef highlight, ColourRef text = Rgb(0, 0, 0),
                     ColourRef base = Rgb(255, 255, 255))
{
    QPalette p(ToQColor(window).lighter(104), ToQColor(window));
    // The disabled group is left out, so it keeps the colours that the QPalette constructor
    // derives.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, ToQColor(text));
        p.setColor(group, QPalette::Text, ToQColor(text));
        p.setColor(group, QPalette::ButtonText, ToQColor(text));
        p.setColor(group, QPalette::Base, ToQColor(base));
        p.setColor(group, QPalette::Highlight, ToQColor(highlight));
        p.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        p.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
        p.setColor(group, QPalette::ToolTipText, QColor(Qt::black));
    }
    return p;
}

// A theme given by its colours alone.
class PlainTheme final : public CPaintManager {
public:
    explicit PlainTheme(QPalette palette) : palette_(std::move(palette)) {}
    QPalette Palette() const override { return palette_; }

private:
    QPalette palette_;
};

std::unique_ptr<CPaintManager> Plain(ColourRef window, ColourRef highlight)
{
    return std::make_unique<PlainTheme>(MakePalette(window, highlight));
}

std::unique_ptr<CPaintManager> Dark(ColourRef window, ColourRef highlight)
{
    return std::make_unique<PlainTheme>(MakePalette(window, highlight, Rgb(240, 240, 240), Rgb(45, 45, 48)));
}

std::unique_ptr<CPaintManager> CreatePaintManager(unsigned skin)
{
    switch (skin) {
    case 0: {
        auto theme = std::make_unique<CColorizedThemeOffice2003>();
        // The base constructor has set the blue defaults, and a virtual call from there would not
        // reach this theme's QueryThemeColors. Without this call on the finished object skin 0
        // would stay blue.
        theme->RecomputeColours();
        return theme;
    }
    case 1:  // XP
        return Plain(Rgb(236, 233, 216), Rgb(49, 106, 197));
    case 2: {
        auto theme = std::make_unique<CExtPaintManagerOffice2003>();
        theme->RecomputeColours();
        return theme;
    }
    case 3:  // Studio 2005
        return Plain(Rgb(238, 237, 229), Rgb(51, 94, 168));
    case 4:  // the desktop's own look
        // Taken from the style and not from the application, whose palette an earlier skin may
        // have replaced.
        return std::make_unique<PlainTheme>(QApplication::style()->standardPalette());
    case 5:  // Office 2003 without themes
        return Plain(Rgb(212, 208, 200), Rgb(10, 36, 106));
    case 6:
    case 7:
    case 8:
    case 13:  // Office 2007 blue variants
        return Plain(Rgb(191, 219, 255), Rgb(255, 189, 105));
    case 9:
    case 15:  // silver
        return Plain(Rgb(208, 212, 221), Rgb(255, 189, 105));
    case 10:  // R3 blue
        return Plain(Rgb(196, 218, 250), Rgb(255, 189, 105));
    case 11:
    case 12:
    case 14:  // obsidian and black
        return Dark(Rgb(83, 83, 83), Rgb(255, 189, 105));
    default:
        // Null makes InstallPaintManager leave the present skin in place. The cases cover 0 to 15,
        // so a new skin needs a case here as well as a larger kSkinCount.
        return nullptr;
    }
}

std::unique_ptr<CPaintManager>& Installed()
{
    static std::unique_ptr<CPaintManager> manager;
    return manager;
}

// Empty means that no palette has been saved yet, which is how InstallPaintManager recognises the
// first install.
std::optional<QPalette>& OriginalPalette()
{
    static std::optional<QPalette> palette;
    return palette;
}

}  // namespace

ColourRef HlsAdjust(ColourRef colour, double hue, double lightness, double saturation)
{
    Hls c = ToHls(colour);
    c.h = Adjust(c.h, hue);
    c.l = Adjust(c.l, lightness);
    c.s = Adjust(c.s, saturation);
    return FromHls(c);
}

CExtPaintManagerOffice2003::CExtPaintManagerOffice2003() : fill_(Rgb(195, 218, 249)), accent_(Rgb(0, 45, 150)) {}

QPalette CExtPaintManagerOffice2003::Palette() const { return MakePalette(fill_, accent_); }

void CExtPaintManagerOffice2003::RecomputeColours()
{
    // Starts from the blue defaults, so whatever colour QueryThemeColors does not write stays
    // blue; its return value is not needed here.
    ColourRef fill = Rgb(195, 218, 249), accent = Rgb(0, 45, 150);
    QueryThemeColors(&fill, &accent);
    fill_ = fill;
    accent_ = accent;
}

bool CExtPaintManagerOffice2003::QueryThemeColors(ColourRef*, ColourRef*) { return false; }

CColorizedThemeOffice2003::CColorizedThemeOffice2003()
    : fillColour(HlsAdjust(Rgb(207, 215, 180), 0.0, -0.07, -0.1)), accentColour(Rgb(137, 155, 96))
{
}

bool CColorizedThemeOffice2003::QueryThemeColors(ColourRef* fill, ColourRef* accent)
{
    if (fill)
        *fill = fillColour;
    if (accent)
        *accent = accentColour;
    return true;
}

void InstallPaintManager(std::unique_ptr<CPaintManager> manager)
{
    if (!manager)
        return;
    // Saved only once: at a later install the application palette is already that of a skin.
    if (!OriginalPalette())
        OriginalPalette() = QApplication::palette();
    // The palette has to be read before the move below, which leaves manager null and frees the
    // previous theme.
    QApplication::setPalette(manager->Palette());
    Installed() = std::move(manager);
}

void SetSkin(unsigned skin)
{
    if (skin >= kSkinCount)
        return;
    InstallPaintManager(CreatePaintManager(skin));
}

CPaintManager* GlobalPaintManager() { return Installed().get(); }

void ResetSkins()
{
    Installed().reset();
    if (OriginalPalette()) {
        QApplication::setPalette(*OriginalPalette());
        // Emptied so that the next install saves the application palette afresh.
        OriginalPalette().reset();
    }
}
