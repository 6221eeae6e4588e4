/*
 * Keeps the button pictures in one map by number, built from text drawings on first use and
 * extended or overwritten by registration. A lookup hands out the picture in its neutral colours;
 * the caller passes it through the colour mapping with its own palette just before drawing. The
 * drawings and the mapping depend on each other: the four greys written here are the exact values
 * the mapping looks for, so a change on one side needs the same change on the other.
 */
#include "platform/ui/Glyphs.h"

#include <QPalette>
#include <map>
#include <vector>

namespace ui {

namespace {

// The characters '#', 'd' and 'w' and the default give the greys that MapGlyphColours replaces;
// 'r', 'g', 'B' and 'y' give fixed colours that stay the same under every palette. The dot has no
// case of its own: it falls to the default, the light grey that becomes the button face, and so
// serves as background.
QRgb ArtColour(char c)
{
    switch (c) {
    case '#':
        return qRgb(0, 0, 0);
    case 'd':
        return qRgb(128, 128, 128);
    case 'w':
        return qRgb(255, 255, 255);
    case 'r':
        return qRgb(192, 0, 0);
    case 'g':
        return qRgb(0, 128, 0);
    case 'B':
        return qRgb(0, 0, 160);
    case 'y':
        return qRgb(255, 208, 64);
    default:
        return qRgb(192, 192, 192);
    }
}

// The first row sets the width, so the list must not be empty and no row may be shorter than the
// first: the inner loop reads w characters of each row without looking for its end. Characters
// beyond w in a longer row are ignored.
QImage FromArt(const std::vector<const char*>& rows)
{
    const int h = static_cast<int>(rows.size());
    const int w = static_cast<int>(std::char_traits<char>::length(rows[0]));
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, ArtColour(rows[y][x]));
    }
    return image;
}

// The program's glyph pictures: zoom in and out (1076, 1081), anti-aliased repaint (145), save
// (146), settings (147), swap channels (148), open (152), graph (154), HTML report (155),
// subtract responses (1084).
std::map<int, QImage> BuiltInGlyphs()
{
    // A picture is as large as its drawing, one pixel per character: 1076, 1081 and 154 come out
    // 12 by 12, the others 14 by 14. The first row of 1076, "..####......", gives two face pixels,
    // four black ones and six face pixels.
    std::map<int, QImage> g;
    g[1076] = FromArt({"..####......", ".#wwww#.....", "#ww##ww#....", "#w####w#....", "#w####w#....",
                       "#ww##ww#....", ".#wwww##....", "..####.##...", "........##..", ".........##.",
                       "..........##", "............"});
    g[1081] = FromArt({"..####......", ".#wwww#.....", "#wwwwww#....", "#w####w#....", "#w####w#....",
                       "#wwwwww#....", ".#wwww##....", "..####.##...", "........##..", ".........##.",
                       "..........##", "............"});
    g[145] = FromArt({"..............", "...........d#.", ".........d##d.", "........d#d...", ".......##d....",
                      "......d#......", ".....##d......", "....d#d.......", "...##d........", "..d#d.........",
                      ".##d..........", ".#d...........", "..............", ".............."});
    g[146] = FromArt({"##############", "#B#wwwwwwww#B#", "#B#wwwwwwww#B#", "#B#wwwwwwww#B#", "#B#wwwwwwww#B#",
                      "#B##########B#", "#BBBBBBBBBBBB#", "#BB########BB#", "#BB#dd#www#BB#", "#BB#dd#www#BB#",
                      "#BB#dd#www#BB#", ".#B#dd#www#BB#", "..############", ".............."});
    g[147] = FromArt({"..............", "...####.......", "dd#wwww#dddddd", "...####.......", "..............",
                      "........####..", "dddddd#wwww#dd", "........####..", "..............", ".....####.....",
                      "ddd##wwww##ddd", ".....####.....", "..............", ".............."});
    g[148] = FromArt({"..............", "........r.....", "........rr....", ".rrrrrrrrrrr..", "........rr....",
                      "........r.....", "..............", "..............", ".....B........", "....BB........",
                      "..BBBBBBBBBBB.", "....BB........", ".....B........", ".............."});
    g[152] = FromArt({"..............", "..............", ".####.........", "#wwww#........", "#wwwww######..",
                      "#wwwwwwwwwww#.", "#www##########", "#ww#yyyyyyyyy#", "#w#yyyyyyyyy#.", "#w#yyyyyyyyy#.",
                      "##yyyyyyyyy#..", "############..", "..............", ".............."});
    g[154] = FromArt({"#...........", "#.......rr..", "#......r..r.", "#.....r.....", "#..r.r......",
                      "#.r.r.......", "#r..........", "#...........", "############", "............",
                      "............", "............"});
    g[155] = FromArt({"########......", "#wwwwww##.....", "#wwwwww#w#....", "#wwwwww####...", "#wwwwwwwwww#..",
                      "#wBBBBBBBww#..", "#wwwwwwwwww#..", "#wddddddddw#..", "#wwwwwwwwww#..", "#wddddddwww#..",
                      "#wwwwwwwwww#..", "#wddddddddw#..", "#wwwwwwwwww#..", "############.."});
    g[1084] = FromArt({"..............", "..............", "rr......rrr...", "..rr..rr...rr.", "....rr.......r",
                       "..............", "....######....", "..............", "gg......ggg...", "..gg..gg...gg.",
                       "....gg.......g", "..............", "..............", ".............."});
    return g;
}

std::map<int, QImage>& Registry()
{
    // Built at the first call, whether that is a lookup or a registration, so a registered picture
    // is put over the built-in one and is not overwritten by it later.
    static std::map<int, QImage> registry = BuiltInGlyphs();
    return registry;
}

}  // namespace

QImage GlyphBitmap(int id)
{
    const auto& reg = Registry();
    // Searching with find leaves the map as it is for an unknown id; the index operator would add
    // an empty entry.
    const auto it = reg.find(id);
    return it == reg.end() ? QImage() : it->second;
}

// The conversion drops transparency, so the picture must carry the light grey where the button
// face is to show through.
void RegisterGlyph(int id, const QImage& bitmap) { Registry()[id] = bitmap.convertToFormat(QImage::Format_RGB32); }

QImage MapGlyphColours(const QImage& bitmap, const QPalette& palette)
{
    // The active colours are taken whatever state the button is in; only the caption drawn by
    // CGlyphButton changes when it is disabled.
    const QPalette::ColorGroup group = QPalette::Active;
    const QRgb text = palette.color(group, QPalette::ButtonText).rgb();
    const QRgb shadow = palette.color(group, QPalette::Dark).rgb();
    const QRgb face = palette.color(group, QPalette::Button).rgb();
    const QRgb highlight = palette.color(group, QPalette::Light).rgb();
    QImage out = bitmap.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        // Asking for a writable line detaches the image from any pixels it shares, so the picture
        // held in the registry keeps its neutral colours for the next palette.
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The mask removes the alpha byte before comparing. Only exact values match: 0x808080
            // becomes the shadow colour, 0x818181 stays. Each pixel is mapped once from its old
            // value, so black turned into a white text colour is not mapped again to the
            // highlight.
            switch (line[x] & 0xFFFFFF) {
            case 0x000000:
                line[x] = text;
                break;
            case 0x808080:
                line[x] = shadow;
                break;
            case 0xC0C0C0:
                line[x] = face;
                break;
            case 0xFFFFFF:
                line[x] = highlight;
                break;
            default:
                break;
            }
        }
    }
    return out;
}

}  // namespace ui
