#pragma once
// The toolkit side of a memory device context, for the gdi implementation and for window code
// that shows or saves what was drawn.
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <memory>

#include "platform/gdi/MemoryDc.h"

namespace gdi {

struct MemoryDc::Impl {
    QImage image;
    std::uint8_t* data = nullptr;  // 32 bits per pixel only; the image never detaches
    int stride = 0;
    int bitsPerPixel = 32;

    Rect clip;
    bool clipped = false;
    int penWidth = 1;
    Colour penColour = kBlack;
    QPoint position;
    FontSpec font;
    Colour textColour = kBlack;
    unsigned align = kAlignLeft | kAlignTop;

    // Opened on the first line or text; fills and pixel access go to memory directly.
    std::unique_ptr<QPainter> painter;

    QPainter& Painter();
    void ApplyPen();
    void ApplyClip();
    void ApplyFont();
};

// The image a context draws into.
inline const QImage& ImageOf(const MemoryDc& dc)
{
    return dc.impl().image;
}

// 0x00BBGGRR to the toolkit's colour and back.
inline QColor ToQColor(Colour c)
{
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// The toolkit font standing for a font of the given cell height and weight.
QFont ToQFont(const FontSpec& spec);

}  // namespace gdi
