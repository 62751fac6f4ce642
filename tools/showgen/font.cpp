// font.cpp - builds the font texture and draws scaled text into pictures.
#include "font.h"

namespace NShowGen {

namespace {

// Arms of a box-drawing character, all meeting at column 2, row 3.
enum { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

// Returns the arm bits for the box-drawing codes listed; every other code gets 0, and GlyphInk
// then draws nothing for it.
int BoxArms(int code) {
    switch (code) {
    case 179: return kUp | kDown;
    case 180: return kUp | kDown | kLeft;
    case 191: return kDown | kLeft;
    case 192: return kUp | kRight;
    case 193: return kUp | kLeft | kRight;
    case 194: return kDown | kLeft | kRight;
    case 195: return kUp | kDown | kRight;
    case 196: return kLeft | kRight;
    case 197: return kUp | kDown | kLeft | kRight;
    case 217: return kUp | kLeft;
    case 218: return kDown | kRight;
    }
    return 0;
}

} // namespace

// ASCII codes go to AsciiGlyphInk; the remaining codes are checked against the 6 x 8 advance box.
// Codes that are neither ASCII, shade, block nor box line (for example 0-31 and 127) have no ink.
bool GlyphInk(int code, int x, int y) {
    if (code >= 32 && code <= 126) return AsciiGlyphInk(code, x, y);
    // Block, shade and line characters fill the whole 6 x 8 advance box.
    if (x < 0 || x >= kFontAdvance || y < 0 || y >= kGlyphHeight) return false;
    switch (code) {
    // The shades ink one pixel in four (176), a checkerboard half (177) and three in four (178).
    case 176: return x % 2 == 0 && y % 2 == 0;
    case 177: return (x + y) % 2 == 0;
    case 178: return !(x % 2 == 1 && y % 2 == 1);
    case 219: return true;
    case 220: return y >= kGlyphHeight / 2;
    case 221: return x < kFontAdvance / 2;
    case 222: return x >= kFontAdvance / 2;
    case 223: return y < kGlyphHeight / 2;
    }
    int arms = BoxArms(code);
    if (!arms) return false;
    const int cx = 2, cy = 3;
    // Horizontal arms run along row 3 and vertical ones along column 2: for 192 (up and right),
    // row 3 is inked from x 2 to 5 and column 2 from y 0 to 3, forming an L.
    if (y == cy && (((arms & kLeft) && x <= cx) || ((arms & kRight) && x >= cx))) return true;
    if (x == cx && (((arms & kUp) && y <= cy) || ((arms & kDown) && y >= cy))) return true;
    return false;
}

// Each of the 256 codes fills its own kFontCell square, and GlyphInk is asked about every pixel of
// the cell. Colour and alpha all get the same ink value (255 or 0).
CPixmap BuildSmallFont() {
    CPixmap font(16 * kFontCell, 16 * kFontCell, 4);
    for (int code = 0; code < 256; ++code) {
        int cellX = (code % 16) * kFontCell, cellY = (code / 16) * kFontCell;
        for (int y = 0; y < kFontCell; ++y)
            for (int x = 0; x < kFontCell; ++x) {
                uint8_t v = GlyphInk(code, x, y) ? 255 : 0;
                uint8_t* p = font.At(cellX + x, cellY + y);
                p[0] = p[1] = p[2] = p[3] = v;
            }
    }
    return font;
}

// Source-over blend of a colour into a 3- or 4-channel pixel.
static void Blend(CPixmap& image, int x, int y, const CColor& c) {
    // Pixels outside the picture are skipped, so text may run past the edges.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = image.At(x, y);
    float a = c.a;
    // Source-over per channel on a 0-1 scale: black at alpha 0.6 over full white gives 0 + 1.0 ×
    // 0.4 = 0.4.
    p[0] = ToByte(c.r * a + p[0] / 255.0f * (1 - a));
    p[1] = ToByte(c.g * a + p[1] / 255.0f * (1 - a));
    p[2] = ToByte(c.b * a + p[2] / 255.0f * (1 - a));
    if (image.channels == 4) p[3] = ToByte(a + p[3] / 255.0f * (1 - a));
}

// Each character moves the pen kFontAdvance × scale pixels to the right, and each ink pixel
// becomes a scale × scale block; there are no line breaks. The unsigned cast lets bytes 128-255
// reach the shade, block and line glyphs.
void DrawText(CPixmap& image, int x, int y, int scale, const char* text, const CColor& color) {
    for (int i = 0; text[i]; ++i) {
        int code = static_cast<unsigned char>(text[i]);
        int penX = x + i * kFontAdvance * scale;
        for (int gy = 0; gy < kGlyphHeight; ++gy)
            for (int gx = 0; gx < kFontAdvance; ++gx) {
                if (!GlyphInk(code, gx, gy)) continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx)
                        Blend(image, penX + gx * scale + sx, y + gy * scale + sy, color);
            }
    }
}

} // namespace NShowGen
