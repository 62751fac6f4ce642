// font.h - the small bitmap font: a 256 x 256 texture of 16 x 16 cells, one
// per character code in code order, row by row from the top. A glyph is
// drawn in the top-left 5 x 8 pixels of its cell (6 x 8 for block and line
// characters, which join their neighbours), because text printing advances
// the pen 6 units per character while drawing the whole 16-unit cell.
// Ink is white with full alpha; everything else is black and transparent.
#pragma once

#include "pixmap.h"

namespace NShowGen {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;
constexpr int kFontCell = 16;
constexpr int kFontAdvance = 6;

// Ink of printable ASCII (32 to 126) at pixel (x, y) of the 5 x 8 glyph box.
bool AsciiGlyphInk(int code, int x, int y);

// Ink of any code at (x, y) of its cell: ASCII from the table, and from the
// upper half the shades (176-178), single box-drawing lines (179-197, 217,
// 218) and block elements (219-223) at their usual code-page positions. The
// cursor block of the greetings text is code 219.
bool GlyphInk(int code, int x, int y);

// The complete font texture (4 channels).
CPixmap BuildSmallFont();

// Draws text with the glyphs scaled by an integer factor, pen advancing by
// kFontAdvance × scale, blending the colour over the picture by its alpha.
void DrawText(CPixmap& image, int x, int y, int scale, const char* text, const CColor& color);

} // namespace NShowGen
