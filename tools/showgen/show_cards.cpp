// show_cards.cpp - the show's lettering: title, tagline, credits and end
// cards drawn with the small font's glyphs scaled up, each on a transparent
// picture with a soft glow round the letters. White, so that the picture
// effect's palette colour tints them; everything is in the alpha.
#include "assets.h"
#include "font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace NShowGen {

namespace {

// One line of a card: the text, its glyph scale and the top of its glyphs.
struct CCardLine {
    const char* text;
    int scale;
    int top;
};

// Pixel width of a line: the last glyph has no gap after it.
int LineWidth(const CCardLine& line) {
    return int(std::strlen(line.text)) * kFontAdvance * line.scale - line.scale;
}

// Gaussian blur of a float plane in place, separable, clamped at the edges.
void Blur(std::vector<float>& plane, int width, int height, float sigma) {
    int radius = int(std::ceil(sigma * 3));
    std::vector<float> weights(size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += weights[size_t(i + radius)] = std::exp(-0.5f * i * i / (sigma * sigma));
    for (float& w : weights) w /= sum;
    std::vector<float> pass(plane.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 0;
            for (int i = -radius; i <= radius; ++i)
                v += weights[size_t(i + radius)] * plane[size_t(y) * width + std::clamp(x + i, 0, width - 1)];
            pass[size_t(y) * width + x] = v;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 0;
            for (int i = -radius; i <= radius; ++i)
                v += weights[size_t(i + radius)] * pass[size_t(std::clamp(y + i, 0, height - 1)) * width + x];
            plane[size_t(y) * width + x] = v;
        }
}

// A card: lines centred across the width; ink opaque white, the glow a
// dimmer halo (grey 0.8) whose alpha is the blurred ink times the strength.
CPixmap BuildCard(int width, int height, std::vector<CCardLine> lines, float glowSigma, float glowStrength) {
    std::vector<float> ink(size_t(width) * height, 0.0f);
    for (const CCardLine& line : lines) {
        int left = (width - LineWidth(line)) / 2;
        for (int i = 0; line.text[i]; ++i) {
            int code = static_cast<unsigned char>(line.text[i]);
            int penX = left + i * kFontAdvance * line.scale;
            for (int gy = 0; gy < kGlyphHeight; ++gy)
                for (int gx = 0; gx < kFontAdvance; ++gx) {
                    if (!GlyphInk(code, gx, gy)) continue;
                    for (int sy = 0; sy < line.scale; ++sy)
                        for (int sx = 0; sx < line.scale; ++sx) {
                            int x = penX + gx * line.scale + sx, y = line.top + gy * line.scale + sy;
                            if (x >= 0 && y >= 0 && x < width && y < height) ink[size_t(y) * width + x] = 1.0f;
                        }
                }
        }
    }
    std::vector<float> glow = ink;
    Blur(glow, width, height, glowSigma);
    CPixmap image(width, height, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float core = ink[size_t(y) * width + x];
            float halo = std::min(1.0f, glow[size_t(y) * width + x] * glowStrength);
            // Soft to nothing at the border, so a stretched card shows no edge.
            float grey = core > 0 ? 1.0f : 0.8f;
            float a = std::max(core, halo);
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) a = 0;
            Store(image, x, y, CColor{grey, grey, grey, a});
        }
    return image;
}

} // namespace

void AddCardAssets(std::vector<CAsset>& assets) {
    const char* look = "White letters of the small font scaled up, with a soft grey glow in the alpha "
                       "(transparent elsewhere); a picture's palette colour tints them.";
    AddImage(assets, "data/textures/title.png", std::string("Title card: \"TIDEWATER\", glyphs 8 x. ") + look,
             CImageFormat::Png(), [] { return BuildCard(512, 128, {{"TIDEWATER", 8, 32}}, 5.0f, 1.6f); });
    AddImage(assets, "data/textures/tagline.png",
             std::string("Tagline: \"a real-time show for the Vorn engine\", glyphs 2 x. ") + look, CImageFormat::Png(),
             [] { return BuildCard(512, 32, {{"a real-time show for the Vorn engine", 2, 8}}, 1.5f, 1.2f); });
    AddImage(assets, "data/textures/ride.png", std::string("Drop caption: \"RIDE THE TIDE\", glyphs 5 x. ") + look,
             CImageFormat::Png(), [] { return BuildCard(512, 128, {{"RIDE THE TIDE", 5, 44}}, 4.0f, 1.5f); });
    AddImage(assets, "data/textures/credits.png",
             std::string("Credits: four lines (code, music, pictures, script), glyphs 2 x, 26 pixels apart. ") + look,
             CImageFormat::Png(), [] {
                 return BuildCard(512, 128,
                                  {{"code ...... the Vorn engine", 2, 16},
                                   {"music ..... showgen synth, 125 bpm", 2, 42},
                                   {"pictures .. showgen, made from numbers", 2, 68},
                                   {"script .... show/data/script.txt", 2, 94}},
                                  1.5f, 1.2f);
             });
    AddImage(assets, "data/textures/theend.png", std::string("End card: \"THE END\", glyphs 8 x. ") + look,
             CImageFormat::Png(), [] { return BuildCard(512, 128, {{"THE END", 8, 32}}, 5.0f, 1.6f); });
    AddImage(assets, "data/textures/thanks.png", std::string("Sign-off: \"thanks for watching\", glyphs 2 x. ") + look,
             CImageFormat::Png(), [] { return BuildCard(512, 32, {{"thanks for watching", 2, 8}}, 1.5f, 1.2f); });
}

} // namespace NShowGen
