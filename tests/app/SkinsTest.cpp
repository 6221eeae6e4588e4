// Skins: skin 0's two colours from the hue-lightness-saturation adjustment, switching back and
// forth, and numbers without a skin.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/Skins.h"

namespace {

class SkinsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSkins(); }
    void TearDown() override { ResetSkins(); }
    static QColor Window() { return QApplication::palette().color(QPalette::Window); }
    // The colours windows are drawn with, of both palettes.
    static bool SameColours(const QPalette& a, const QPalette& b)
    {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::Base,
                                         QPalette::Text, QPalette::Highlight, QPalette::HighlightedText})
            if (a.color(QPalette::Active, role) != b.color(QPalette::Active, role))
                return false;
        return true;
    }
};

TEST_F(SkinsTest, AdjustmentScalesLightnessAndSaturation)
{
    // RGB(207, 215, 180): H 0.2048, L 0.7745, S 0.3043; L x 0.93 = 0.7203, S x 0.9 = 0.2739
    // gives RGB(194.28, 203.21, 164.14).
    EXPECT_EQ(HlsAdjust(Rgb(207, 215, 180), 0.0, -0.07, -0.1), Rgb(194, 203, 164));
    // A positive factor moves towards 1: lightness 0.5 + 0.5 x 0.5 = 0.75 of pure red.
    EXPECT_EQ(HlsAdjust(Rgb(255, 0, 0), 0.0, 0.5, 0.0), Rgb(255, 128, 128));
    // No factors: the conversion there and back keeps every colour.
    for (ColourRef c : {Rgb(100, 100, 100), Rgb(207, 215, 180), Rgb(1, 254, 128), Rgb(255, 0, 255), Rgb(0, 0, 0)})
        EXPECT_EQ(HlsAdjust(c, 0.0, 0.0, 0.0), c) << std::hex << c;
}

TEST_F(SkinsTest, OwnThemeAnswersItsFillAndAccent)
{
    CColorizedThemeOffice2003 theme;
    ColourRef fill = 0, accent = 0;
    EXPECT_TRUE(theme.QueryThemeColors(&fill, &accent));
    EXPECT_EQ(fill, Rgb(194, 203, 164));
    EXPECT_EQ(accent, Rgb(137, 155, 96));
    EXPECT_TRUE(theme.QueryThemeColors(nullptr, &accent));
    EXPECT_TRUE(theme.QueryThemeColors(&fill, nullptr));
}

TEST_F(SkinsTest, SkinZeroGivesTheSameTintEachTime)
{
    SetSkin(0);
    EXPECT_EQ(Window(), QColor(194, 203, 164));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(137, 155, 96));
    SetSkin(1);
    EXPECT_EQ(Window(), QColor(236, 233, 216));
    SetSkin(0);
    EXPECT_EQ(Window(), QColor(194, 203, 164));
}

TEST_F(SkinsTest, EverySkinNumberBelowSixteenInstallsAManagerAndLargerOnesNothing)
{
    const QPalette before = QApplication::palette();
    SetSkin(20);
    EXPECT_EQ(GlobalPaintManager(), nullptr);
    EXPECT_TRUE(SameColours(QApplication::palette(), before));
    for (unsigned skin = 0; skin < kSkinCount; ++skin) {
        SetSkin(skin);
        ASSERT_NE(GlobalPaintManager(), nullptr) << skin;
        EXPECT_TRUE(SameColours(QApplication::palette(), GlobalPaintManager()->Palette())) << skin;
    }
    CPaintManager* last = GlobalPaintManager();
    SetSkin(16);
    EXPECT_EQ(GlobalPaintManager(), last);
    ResetSkins();
    EXPECT_TRUE(SameColours(QApplication::palette(), before));
}

}  // namespace
