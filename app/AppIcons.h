#pragma once
// The program's own pictures, drawn at run time: the window icon, the icons of the run and file
// buttons of the main window, the icon of the test rows of the options tree and the splash
// picture.
#include <QIcon>
#include <QImage>

namespace appicons {
constexpr int kProgram = 176;       // window icon
constexpr int kAnalyzeWav = 177;
constexpr int kGenerateWav = 178;
constexpr int kLoopback = 179;
constexpr int kPlayback = 180;
constexpr int kRecording = 181;
constexpr int kLoadResults = 184;
constexpr int kWavSpectrum = 185;
constexpr int kAboutIcon = 189;     // the program icon in the about box
constexpr int kSplashPicture = 133; // 510 x 181 pixels
}  // namespace appicons

// The icon of resource number id; a null icon for an unknown number.
QIcon AppIcon(int id);
// The icon the ten test rows of the options tree show.
QIcon TestRowIcon();
// The splash picture (510 x 181 pixels).
QImage SplashPicture();
