#pragma once
// Glyph bitmaps of the tool buttons, by resource number. The program's own pictures are built
// in; tests and windows may register more. Pictures use the four classic greys for the parts
// that follow the button colours (see MapGlyphColours) and any other colour as it stands.
#include <QImage>

class QPalette;

namespace ui {

// The bitmap of resource number id; a null image when there is none.
QImage GlyphBitmap(int id);
// Adds or replaces the bitmap of id.
void RegisterGlyph(int id, const QImage& bitmap);

// Maps black, dark grey (128), light grey (192) and white to the button-text, shadow, face and
// highlight colours of palette; other colours are kept.
QImage MapGlyphColours(const QImage& bitmap, const QPalette& palette);

}  // namespace ui
