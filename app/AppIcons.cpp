/*
 * Paints the program's icons and splash picture with drawing calls, so no image files are loaded.
 * AppIcon chooses a picture by number and hands a painting function to Draw, which sets up the
 * canvas; helpers such as Document, Speaker and Bars add shapes in pixel coordinates with y
 * growing downwards. The helpers that paint leave their pen and brush set, so whatever is painted
 * next must choose its own. Nothing is cached, and QPixmap needs a QGuiApplication, so the public
 * functions must not be called before one exists.
 */
#include "app/AppIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>

namespace {

constexpr int kSize = 32;
const QColor kInk(40, 48, 24);
const QColor kOlive(137, 155, 96);
const QColor kPaper(250, 250, 240);
const QColor kWave(200, 40, 30);

// paint works in plain pixels from 0 to size; the painter is not scaled, so a 16 pixel icon needs
// coordinates of its own. The transparent fill is needed because a new QPixmap starts with
// undefined content.
QIcon Draw(const std::function<void(QPainter&)>& paint, int size = kSize)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter dc(&pixmap);
    dc.setRenderHint(QPainter::Antialiasing);
    paint(dc);
    return QIcon(pixmap);
}

// Approximates the curve by 48 straight pieces. The sine is subtracted because y grows downwards,
// so the first half wave rises. Sine(8, 15, 16, 5, 1.5) runs from x = 8 to 24 and swings between y
// = 10 and 20.
QPainterPath Sine(double x0, double y0, double width, double amplitude, double periods)
{
    QPainterPath path;
    for (int i = 0; i <= 48; ++i) {
        const double t = i / 48.0;
        const QPointF p(x0 + t * width, y0 - amplitude * std::sin(t * periods * 2.0 * M_PI));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

void Document(QPainter& dc)
{
    QPainterPath sheet;
    sheet.moveTo(6, 2);
    sheet.lineTo(20, 2);
    sheet.lineTo(26, 8);
    sheet.lineTo(26, 30);
    sheet.lineTo(6, 30);
    sheet.closeSubpath();
    dc.setPen(QPen(kInk, 1.2));
    dc.setBrush(kPaper);
    dc.drawPath(sheet);
    dc.drawLine(QPointF(20, 2), QPointF(20, 8));
    dc.drawLine(QPointF(20, 8), QPointF(26, 8));
    dc.setPen(QPen(kWave, 1.6));
    dc.setBrush(Qt::NoBrush);
    dc.drawPath(Sine(8, 15, 16, 5, 1.5));
}

void Speaker(QPainter& dc, double x, double y)
{
    QPainterPath body;
    body.moveTo(x, y + 6);
    body.lineTo(x + 5, y + 6);
    body.lineTo(x + 11, y);
    body.lineTo(x + 11, y + 20);
    body.lineTo(x + 5, y + 14);
    body.lineTo(x, y + 14);
    body.closeSubpath();
    dc.setPen(QPen(kInk, 1.2));
    dc.setBrush(kOlive);
    dc.drawPath(body);
}

// Takes up x - 3 to x + 11 and y to y + 22, not counting the pen's width. Qt measures arc angles
// in sixteenths of a degree, anticlockwise from three o'clock, so a start and a span of 180 * 16
// give the lower half.
void Microphone(QPainter& dc, double x, double y)
{
    dc.setPen(QPen(kInk, 1.2));
    dc.setBrush(kOlive);
    dc.drawRoundedRect(QRectF(x, y, 8, 14), 4, 4);
    dc.setBrush(Qt::NoBrush);
    dc.drawArc(QRectF(x - 3, y + 5, 14, 13), 180 * 16, 180 * 16);
    dc.drawLine(QPointF(x + 4, y + 18), QPointF(x + 4, y + 22));
    dc.drawLine(QPointF(x, y + 22), QPointF(x + 8, y + 22));
}

void Waves(QPainter& dc, double x, double y)
{
    dc.setPen(QPen(kWave, 1.6));
    dc.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const double r = 4 + 4 * i;
        dc.drawArc(QRectF(x - r, y - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
}

void Bars(QPainter& dc, const QRectF& area, int count)
{
    dc.setPen(Qt::NoPen);
    dc.setBrush(kOlive.darker(130));
    const double w = area.width() / count;
    for (int i = 0; i < count; ++i) {
        // The sine only scatters the heights, between a quarter and the whole of the area, and
        // gives the same bars on each call. Bar 0 gets 0.25 + 0.75 * sin(0.4), about 0.54 of the
        // height.
        const double h = area.height() * (0.25 + 0.75 * std::fabs(std::sin(i * 1.3 + 0.4)));
        // Half a pixel stays free on both sides, so w must exceed 1: 24 pixels for 8 bars give
        // bars 2 wide with gaps of 1.
        dc.drawRect(QRectF(area.left() + i * w + 0.5, area.bottom() - h, w - 1.0, h));
    }
}

QIcon ProgramIcon()
{
    return Draw([](QPainter& dc) {
        QLinearGradient fill(0, 0, 0, kSize);
        fill.setColorAt(0, QColor(194, 203, 164));
        fill.setColorAt(1, kOlive);
        dc.setPen(QPen(kInk, 1.2));
        dc.setBrush(fill);
        dc.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
        Bars(dc, QRectF(5, 16, 22, 12), 7);
        dc.setPen(QPen(kWave, 2.0));
        dc.setBrush(Qt::NoBrush);
        dc.drawPath(Sine(4, 12, 24, 6, 1.0));
    });
}

}  // namespace

QIcon AppIcon(int id)
{
    using namespace appicons;
    switch (id) {
    case kProgram:
    case kAboutIcon:
        return ProgramIcon();
    case kAnalyzeWav:
        return Draw([](QPainter& dc) {
            Document(dc);
            dc.setPen(QPen(kInk, 2.0));
            // The partly transparent white lets the sheet and its curve show through the lens.
            dc.setBrush(QColor(255, 255, 255, 160));
            dc.drawEllipse(QRectF(12, 16, 10, 10));
            dc.drawLine(QPointF(21, 25), QPointF(28, 31));
        });
    case kGenerateWav:
        return Draw([](QPainter& dc) {
            Document(dc);
            dc.setPen(QPen(QColor(30, 110, 30), 3.0));
            dc.drawLine(QPointF(16, 20), QPointF(16, 28));
            dc.drawLine(QPointF(12, 24), QPointF(20, 24));
        });
    case kLoopback:
        return Draw([](QPainter& dc) {
            Speaker(dc, 1, 2);
            Microphone(dc, 21, 2);
            dc.setPen(QPen(kWave, 2.0));
            dc.setBrush(Qt::NoBrush);
            // The lower half of this ellipse leads from (6, 21) down and across to (26, 21), where
            // the two lines form the arrow head.
            dc.drawArc(QRectF(6, 14, 20, 14), 180 * 16, 180 * 16);
            dc.drawLine(QPointF(26, 21), QPointF(23, 25));
            dc.drawLine(QPointF(26, 21), QPointF(28, 25));
        });
    case kPlayback:
        return Draw([](QPainter& dc) {
            Speaker(dc, 3, 6);
            // The speaker spans y = 6 to 26, so y = 16 centres the arcs on it.
            Waves(dc, 16, 16);
        });
    case kRecording:
        return Draw([](QPainter& dc) {
            Microphone(dc, 12, 3);
            dc.setPen(Qt::NoPen);
            dc.setBrush(kWave);
            dc.drawEllipse(QRectF(2, 2, 7, 7));
        });
    case kLoadResults:
        return Draw([](QPainter& dc) {
            dc.setPen(QPen(kInk, 1.2));
            dc.setBrush(QColor(230, 200, 110));
            dc.drawRect(QRectF(2, 8, 26, 20));
            dc.drawRect(QRectF(2, 5, 10, 3));
            dc.setBrush(QColor(250, 225, 140));
            QPainterPath flap;
            flap.moveTo(6, 13);
            flap.lineTo(31, 13);
            flap.lineTo(27, 28);
            flap.lineTo(2, 28);
            flap.closeSubpath();
            dc.drawPath(flap);
        });
    case kWavSpectrum:
        return Draw([](QPainter& dc) {
            dc.setPen(QPen(kInk, 1.2));
            dc.setBrush(kPaper);
            dc.drawRect(QRectF(2, 3, 28, 26));
            Bars(dc, QRectF(4, 6, 24, 21), 8);
        });
    default:
        // kSplashPicture ends here as well; its picture comes from SplashPicture.
        return QIcon();
    }
}

QIcon TestRowIcon()
{
    return Draw(
        [](QPainter& dc) {
            dc.setPen(QPen(kInk, 1.0));
            dc.setBrush(kPaper);
            dc.drawRect(QRectF(1.5, 1.5, 13, 13));
            dc.setPen(QPen(kWave, 1.4));
            dc.setBrush(Qt::NoBrush);
            dc.drawPath(Sine(2.5, 8, 11, 4, 1.0));
        },
        16);
}

QImage SplashPicture()
{
    QImage image(510, 181, QImage::Format_RGB32);
    QPainter dc(&image);
    dc.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 181);
    fill.setColorAt(0, QColor(214, 222, 190));
    fill.setColorAt(1, QColor(164, 180, 124));
    dc.fillRect(image.rect(), fill);
    // A spectrum with harmonics along the bottom.
    dc.setPen(Qt::NoPen);
    dc.setBrush(QColor(137, 155, 96, 150));
    for (int i = 0; i < 60; ++i) {
        // The first bar of each ten is the peak and the nine after it decay, with a small ripple
        // added: bar 0 is 38 high, bar 1 about 30.
        const double h = 8 + 30 * std::exp(-((i % 10) * 0.5)) + 6 * std::fabs(std::sin(i * 0.7));
        dc.drawRect(QRectF(10 + i * 8.2, 150 - h, 6, h));
    }
    dc.setPen(QPen(QColor(170, 50, 40), 2.0));
    dc.setBrush(Qt::NoBrush);
    dc.drawPath(Sine(10, 112, 490, 18, 3.0));
    ProgramIcon().paint(&dc, QRect(18, 18, 48, 48));
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(26);
    title.setBold(true);
    dc.setFont(title);
    dc.setPen(QColor(40, 48, 24));
    dc.drawText(QRect(78, 16, 420, 34), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("Corvatone Audio Analyzer"));
    QFont version = title;
    version.setPixelSize(15);
    version.setBold(false);
    dc.setFont(version);
    dc.drawText(QRect(80, 50, 420, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Version 6.4.1"));
    return image;
}
