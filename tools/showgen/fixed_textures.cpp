// fixed_textures.cpp - the textures the player loads by fixed name: the
// small font, the beam's fade strip, and the monitor's noise and screen mask.
#include "assets.h"
#include "font.h"
#include "random.h"

#include <cmath>

namespace NShowGen {

namespace {

// Beam ribbons map u across the ribbon and v along it: a bright core fading
// to nothing at both edges, the same at every v. White, so that the beam's
// own colour shows; the light is all in the alpha (drawn additively).
CPixmap BuildFade() {
    CPixmap image(128, 128, 4);
    Fill(image, [](float u, float) {
        float d = (u - 0.5f) / 0.5f;
        float glow = std::exp(-d * d * 5.0f);
        float core = std::exp(-d * d * 60.0f);
        float edge = std::min(1.0f, (1.0f - std::fabs(d)) * 8.0f); // exactly 0 at u = 0 and 1
        float a = std::min(1.0f, 0.75f * glow + 0.4f * core) * edge;
        return CColor{1, 1, 1, a};
    });
    return image;
}

// Terminal noise, sampled in 64-texel windows at random offsets: grainy
// white specks whose strength also varies per row, like a weak signal.
CPixmap BuildNoise() {
    CPixmap image(256, 256, 4);
    CRandom random(0x4E4F495345ull);
    float rowGain[256];
    for (float& g : rowGain) g = 0.35f + 0.65f * random.Float();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float speck = random.Float();
            float v = speck * speck * rowGain[y];
            Store(image, x, y, CColor{0.6f + 0.4f * speck, 0.6f + 0.4f * speck, 0.6f + 0.4f * speck, v * 0.7f});
        }
    return image;
}

// The monitor multiplies its picture by this alpha: a rounded screen with a
// soft dark rim, a slight vignette and faint scan lines. Colour is black, so
// the mask can also be drawn on its own as a bezel.
CPixmap BuildScreenMask() {
    CPixmap image(256, 256, 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float px = std::fabs(x + 0.5f - 128.0f), py = std::fabs(y + 0.5f - 128.0f);
            // Signed distance to a rounded rectangle of half-size 116, corner radius 24.
            float qx = std::max(px - 92.0f, 0.0f), qy = std::max(py - 92.0f, 0.0f);
            float outside = std::sqrt(qx * qx + qy * qy) - 24.0f;
            float inside = std::min(1.0f, std::max(0.0f, -outside / 10.0f));
            float vignette = 1.0f - 0.25f * std::pow(std::max(px, py) / 128.0f, 6.0f);
            float scan = (y % 2) ? 0.85f : 1.0f;
            Store(image, x, y, CColor{0, 0, 0, inside * vignette * scan});
        }
    return image;
}

} // namespace

void AddFontAssets(std::vector<CAsset>& assets) {
    AddImage(assets, "data/textures/smallfont.tga",
             "The small font: 16 x 16 cells of 16 x 16 pixels, code c in column c % 16, row c / 16 "
             "from the top. ASCII 32-126 as 5 x 8 glyphs in the top-left of each cell (print "
             "advance 6); shades 176-178, box lines 179-197/217/218, blocks 219-223 (219 = cursor "
             "block) fill 6 x 8. White ink, alpha = ink.",
             CImageFormat::Tga(true, true), BuildSmallFont);
}

void AddFixedTextureAssets(std::vector<CAsset>& assets) {
    AddImage(assets, "data/textures/fade.tga",
             "Beam strip: white, alpha a soft bell across u (0 at both edges, 1 in a hot core "
             "at u = 0.5), constant along v.",
             CImageFormat::Tga(false, false), BuildFade);
    AddImage(assets, "data/textures/noise.tga",
             "Monitor noise: grey-white specks with random alpha (up to 0.7), strength varying "
             "per row like a weak signal. Tiles.",
             CImageFormat::Tga(false, true), BuildNoise);
    AddImage(assets, "data/textures/screen5.tga",
             "Monitor screen mask: black; alpha 1 inside a rounded screen (corner radius 24, "
             "soft 10-pixel rim to 0 at the border), slight vignette, every other row at 0.85 "
             "(scan lines).",
             CImageFormat::Tga(true, false), BuildScreenMask);
}

} // namespace NShowGen
