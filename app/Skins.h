#pragma once
// Skins: the look of every window of the program. A skin number selects a paint manager; the
// installed paint manager gives the application its palette (the widget style stays the
// program's one style, see platform/ui/UiFont.h). Skin 0 is the program's own olive-green theme;
// the others stand for the usual desktop themes. UI thread only; needs a QApplication.
#include <QPalette>
#include <cstdint>
#include <memory>

using ColourRef = std::uint32_t;  // 0x00BBGGRR

constexpr ColourRef Rgb(int r, int g, int b)
{
    return static_cast<ColourRef>(r) | (static_cast<ColourRef>(g) << 8) | (static_cast<ColourRef>(b) << 16);
}

// A colour adjusted in hue, lightness and saturation (each 0 to 1 after conversion): a component
// x with factor p becomes x + p (1 - x) for p > 0, x (1 + p) for p < 0, x for p = 0.
ColourRef HlsAdjust(ColourRef colour, double hue, double lightness, double saturation);

class CPaintManager {
public:
    virtual ~CPaintManager() = default;
    // The palette windows are drawn with while this manager is installed.
    virtual QPalette Palette() const = 0;
};

// Office 2003 look: a fill and an accent colour, blue unless a derived theme answers
// QueryThemeColors. RecomputeColours asks for them again.
class CExtPaintManagerOffice2003 : public CPaintManager {
public:
    CExtPaintManagerOffice2003();
    QPalette Palette() const override;
    void RecomputeColours();
    // Writes the theme's fill and accent colours through the pointers that are not null; false
    // when the theme has none of its own.
    virtual bool QueryThemeColors(ColourRef* fill, ColourRef* accent);

private:
    ColourRef fill_;
    ColourRef accent_;
};

// Skin 0: Office 2003 tinted olive-green.
class CColorizedThemeOffice2003 : public CExtPaintManagerOffice2003 {
public:
    CColorizedThemeOffice2003();
    bool QueryThemeColors(ColourRef* fill, ColourRef* accent) override;

    ColourRef fillColour;
    ColourRef accentColour;
};

// Installs the paint manager of skin `skin` (table in Skins.cpp) as the global one, which
// replaces and frees the one installed before. 16 or more does nothing.
void SetSkin(unsigned skin);
constexpr unsigned kSkinCount = 16;

// Installs a paint manager and applies its palette to the application.
void InstallPaintManager(std::unique_ptr<CPaintManager> manager);
// The installed paint manager; null before the first SetSkin.
CPaintManager* GlobalPaintManager();

// For tests: no paint manager and the application palette it had before the first install.
void ResetSkins();
