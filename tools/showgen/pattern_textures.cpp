// pattern_textures.cpp - procedural textures for the show's effects, one of
// each layout the player reads: TGA grey/BGR/BGRA raw and run-length, PNG of
// all four colour types, and baseline JPEG in 4:4:4, 4:2:2, 4:2:0 and grey.
#include "assets.h"
#include "random.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace NShowGen {

namespace {

// 2π, so that kTau * k * u completes k whole periods as u goes from 0 to 1.
constexpr float kTau = 6.2831853f;

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
// This is smoothstep: 0 below e0, 1 above e1, and a cubic in between, e.g. Smooth(0.3, 0.75,
// 0.525) gives t = 0.5 and a result of 0.5. Passing e0 > e1 inverts it, which the sunset's sun
// disc relies on.
float Smooth(float e0, float e1, float x) {
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Cosine palette: smooth hue cycles from one parameter t.
CColor Palette(float t, CColor a, CColor b, CColor c, CColor d) {
    // Each channel is a + b·cos(2π(c·t + d)). With a = b = 0.5, every channel stays within 0..1,
    // and the different d phases offset the three channels to give the hue cycle.
    return CColor{a.r + b.r * std::cos(kTau * (c.r * t + d.r)), a.g + b.g * std::cos(kTau * (c.g * t + d.g)),
                  a.b + b.b * std::cos(kTau * (c.b * t + d.b)), 1};
}

// Sines of whole periods across the picture only, so the plasma tiles.
CPixmap BuildPlasma() {
    // Three channels, so the palette's alpha is dropped.
    CPixmap image(256, 256, 3);
    Fill(image, [](float u, float v) {
        // Each term's argument changes by a whole multiple of 2π when u or v grows by 1. Five
        // sines give s in [-5, 5], so t below stays in [0, 1].
        float s = std::sin(kTau * 2 * u) + std::sin(kTau * 3 * v) + std::sin(kTau * (2 * u + v)) +
                  std::sin(kTau * (u - 3 * v) + 1.7f) + std::sin(kTau * 4 * u + 2 * std::sin(kTau * v));
        float t = s / 10.0f + 0.5f;
        return Palette(t, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.33f, 0.67f});
    });
    return image;
}

CPixmap BuildClouds() {
    CPixmap image(256, 256, 1);
    Fill(image, [](float u, float v) {
        // A lattice period of 8 matches the ×8 scale, so the noise at u = 1 equals the noise at u
        // = 0 and the texture tiles in both directions.
        float n = FractalNoise(u * 8, v * 8, 6, 0xC10D5u, 8);
        // Noise below 0.3 becomes black and noise above 0.75 becomes white.
        float c = Smooth(0.3f, 0.75f, n);
        return CColor{c, c, c, 1};
    });
    return image;
}

// Particle glow: white everywhere, a Gaussian halo with a tight core in the
// alpha, exactly 0 on the border so sprites leave no square edges.
CPixmap BuildGlow() {
    // Grey plus alpha. Store turns white into luma 0.299 + 0.587 + 0.114 = 1, giving grey 255.
    CPixmap image(64, 64, 2);
    Fill(image, [](float u, float v) {
        float dx = u - 0.5f, dy = v - 0.5f;
        // r2 is the squared distance times 4, so r2 = 1 at distance 0.5 from the centre, which is
        // the middle of each edge. At the centre, a ≈ 0.8 + 0.2 = 1.
        float r2 = (dx * dx + dy * dy) * 4.0f;
        float a = 0.8f * std::exp(-r2 * 6.0f) + 0.2f * std::exp(-r2 * 40.0f);
        // This factor reaches 0 at distance 0.5, so the corners and everything outside the
        // inscribed circle are fully transparent, whatever the Gaussians give.
        a *= Clamp01((1.0f - std::sqrt(r2)) * 6.0f);
        return CColor{1, 1, 1, a};
    });
    return image;
}

// Lens-flare star: hot white core, four long rays, four short diagonal ones
// and a faint blue ring; colour cools from white to blue with distance.
CPixmap BuildFlare() {
    CPixmap image(128, 128, 4);
    Fill(image, [](float u, float v) {
        // dx and dy run over [-1, 1], so r = 1 at the edge midpoints.
        float dx = (u - 0.5f) * 2, dy = (v - 0.5f) * 2;
        float r = std::sqrt(dx * dx + dy * dy);
        float core = std::exp(-r * r * 60.0f);
        float halo = 0.35f * std::exp(-r * r * 8.0f);
        // Narrow bands along dx = 0 and dy = 0 give the vertical and horizontal rays, which fade
        // with distance r.
        float rays = (std::exp(-std::fabs(dx) * 90.0f) + std::exp(-std::fabs(dy) * 90.0f)) * std::exp(-r * 2.5f);
        // ax and ay are the distances from the diagonals dx = dy and dx = -dy, since |dx − dy| /
        // √2 is the distance to the line dx = dy.
        float ax = std::fabs(dx - dy) * 0.7071f, ay = std::fabs(dx + dy) * 0.7071f;
        float diag = 0.4f * (std::exp(-ax * 120.0f) + std::exp(-ay * 120.0f)) * std::exp(-r * 5.0f);
        // A thin Gaussian band centred on r = 0.7.
        float ring = 0.25f * std::exp(-std::pow((r - 0.7f) * 25.0f, 2.0f));
        // The sum is clamped before the edge mask, which is 0 from r = 1 outwards.
        float a = Clamp01(core + halo + rays + diag + ring) * Clamp01((1.0f - r) * 8.0f);
        // cool reaches 1 at r = 0.625, where the colour has gone from white to (0.45, 0.7, 1).
        float cool = Clamp01(r * 1.6f);
        return CColor{1.0f - 0.55f * cool, 1.0f - 0.3f * cool, 1.0f, a};
    });
    return image;
}

CPixmap BuildChecker() {
    CPixmap image(256, 256, 3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Squares are 32 pixels wide, 8 across. For example, x = 40, y = 10 gives 1 + 0 = 1,
            // which is odd, so that pixel is dark.
            bool dark = ((x / 32) + (y / 32)) % 2 == 1;
            // Only the first row and column of each square is a seam. Because 256 is a multiple of
            // 32, tiled copies still show exactly one seam between squares.
            bool edge = x % 32 == 0 || y % 32 == 0;
            CColor c = dark ? CColor{0.10f, 0.16f, 0.42f} : CColor{0.86f, 0.88f, 0.92f};
            if (edge) c = CColor{0.05f, 0.05f, 0.08f};
            Store(image, x, y, c);
        }
    return image;
}

CPixmap BuildRings() {
    CPixmap image(256, 256, 1);
    Fill(image, [](float u, float v) {
        // r = 1 at the edge midpoints. The cosine makes 8 bright rings between the centre (r = 0,
        // bright) and r = 1, and the fade blackens everything past r = 1, which takes in the
        // corners.
        float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2;
        float ring = 0.5f + 0.5f * std::cos(r * kTau * 8);
        float fade = 1.0f - Smooth(0.8f, 1.0f, r);
        return CColor{ring * fade, ring * fade, ring * fade, 1};
    });
    return image;
}

// Bright lines every 32 pixels with a one-pixel halo each side; the flat
// black between them is what run-length coding is for.
CPixmap BuildGrid() {
    CPixmap image(256, 256, 1);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // d is the distance to the nearest multiple of 32: x = 0 gives 0 (a line), and x = 33
            // or x = 31 gives 1 (the halo). Since 256 is a multiple of 32, the grid tiles.
            int dx = std::min(x % 32, 32 - x % 32), dy = std::min(y % 32, 32 - y % 32);
            int d = std::min(dx, dy);
            float c = d == 0 ? 1.0f : d == 1 ? 0.35f : 0.0f;
            Store(image, x, y, CColor{c, c, c, 1});
        }
    return image;
}

CPixmap BuildSunset() {
    CPixmap image(256, 256, 3);
    Fill(image, [](float u, float v) {
        float h = v; // 0 at the top
        CColor top{0.08f, 0.04f, 0.22f}, mid{0.75f, 0.25f, 0.35f}, low{1.0f, 0.65f, 0.25f};
        // t1 blends from the top colour to the middle colour over v 0..0.6, and t2 then pulls
        // towards the low colour over v 0.55..0.8.
        float t1 = Smooth(0.0f, 0.6f, h), t2 = Smooth(0.55f, 0.8f, h);
        CColor c{top.r + (mid.r - top.r) * t1, top.g + (mid.g - top.g) * t1, top.b + (mid.b - top.b) * t1};
        c = CColor{c.r + (low.r - c.r) * t2, c.g + (low.g - c.g) * t2, c.b + (low.b - c.b) * t2};
        float dx = u - 0.5f, dy = v - 0.72f;
        // The edges are reversed, so sun is 1 within 0.1 of (0.5, 0.72) and 0 beyond 0.11.
        float sun = Smooth(0.11f, 0.1f, std::sqrt(dx * dx + dy * dy));
        // ground switches from 0 to 1 between v = 0.79 and 0.8. Below that line, red and green
        // keep 10 % and blue keeps 15 %.
        float ground = Smooth(0.79f, 0.8f, v);
        c.r = c.r + (1.0f - c.r) * sun;
        c.g = c.g + (0.92f - c.g) * sun;
        c.b = c.b + (0.7f - c.b) * sun;
        c.r *= 1 - 0.9f * ground;
        c.g *= 1 - 0.9f * ground;
        c.b *= 1 - 0.85f * ground;
        return c;
    });
    return image;
}

// Space backdrop, wrapping left to right: coloured nebula clouds and a few
// thousand stars of varied brightness and tint.
CPixmap BuildSpace() {
    const int w = 1024, h = 512;
    CPixmap image(w, h, 3);
    // Floats let the star light add onto the nebula and go past 1. Store clamps only when the
    // image is written at the end.
    std::vector<float> rgb(size_t(w) * h * 3, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float u = float(x) / w, v = float(y) / h;
            // Both noises have an x period equal to their u scale (8 for u·8, and 4 for u·4 +
            // 3.1), so the backdrop wraps left to right. v only spans part of a period, so top and
            // bottom do not match.
            float n1 = FractalNoise(u * 8, v * 4, 6, 0x5BACEu, 8);
            float n2 = FractalNoise(u * 4 + 3.1f, v * 2 + 1.7f, 5, 0xAEB01u, 4);
            // A Gaussian band around v = 0.5 − 0.15·sin(2πu). This is one whole sine period across
            // u, so it also wraps.
            float band = std::exp(-std::pow((v - 0.5f + 0.15f * std::sin(kTau * u)) * 3.0f, 2.0f));
            float neb = Smooth(0.45f, 0.85f, n1) * band;
            float neb2 = Smooth(0.5f, 0.9f, n2) * (0.4f + 0.6f * band);
            float* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = 0.02f + 0.55f * neb + 0.10f * neb2;
            p[1] = 0.02f + 0.12f * neb + 0.25f * neb2;
            p[2] = 0.05f + 0.40f * neb + 0.45f * neb2;
        }
    // The fixed seed gives the same star field on every run.
    CRandom random(0x57A125ull);
    for (int i = 0; i < 4000; ++i) {
        float sx = random.Float() * w, sy = random.Float() * h;
        // The twelfth power keeps most stars faint, e.g. a draw of 0.5 adds only about 0.0002.
        // Stars whose b exceeds 1 are drawn with radius 2.
        float b = std::pow(random.Float(), 12.0f) * 1.8f + 0.06f + 0.2f * random.Float() * random.Float();
        float tint = random.Float();
        float cr = 0.8f + 0.2f * tint, cb = 1.0f - 0.2f * tint;
        float radius = b > 1.0f ? 2.0f : 1.0f;
        // Each star lights a 7 × 7 block of pixels around it.
        for (int oy = -3; oy <= 3; ++oy)
            for (int ox = -3; ox <= 3; ++ox) {
                int ix = int(sx) + ox, py = int(sy) + oy;
                if (py < 0 || py >= h) continue;
                int px = (ix % w + w) % w;
                float ddx = ix + 0.5f - sx, ddy = py + 0.5f - sy;
                // With radius 1, a pixel centre one unit away gets b·e^(−2) ≈ 0.135·b.
                float f = b * std::exp(-(ddx * ddx + ddy * ddy) / (0.5f * radius * radius));
                float* p = &rgb[(size_t(py) * w + px) * 3];
                p[0] += f * cr;
                p[1] += f * 0.92f;
                p[2] += f * cb;
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &rgb[(size_t(y) * w + x) * 3];
            Store(image, x, y, CColor{p[0], p[1], p[2]});
        }
    return image;
}

// Daylight sky, wrapping left to right: deep blue overhead to pale at the
// horizon, with drifting cumulus.
CPixmap BuildSky() {
    CPixmap image(512, 256, 3);
    Fill(image, [](float u, float v) {
        CColor zenith{0.12f, 0.32f, 0.72f}, horizon{0.70f, 0.82f, 0.95f};
        float t = Smooth(0.0f, 1.0f, v);
        CColor c{zenith.r + (horizon.r - zenith.r) * t, zenith.g + (horizon.g - zenith.g) * t,
                 zenith.b + (horizon.b - zenith.b) * t};
        float n = FractalNoise(u * 8, v * 4, 6, 0x5C10Du, 8);
        // Clouds fade towards the top: the weight is 0.4 for v ≤ 0.1 and rises to 1 by v = 0.6.
        float cloud = Smooth(0.5f, 0.75f, n) * (0.4f + 0.6f * Smooth(0.1f, 0.6f, v));
        // Cloud shade runs from 0.85 to 1. Blue is pulled 2 % higher for a slight cool tint, and
        // Store clamps it.
        float shade = 0.85f + 0.15f * Smooth(0.5f, 0.8f, n);
        c.r += (shade - c.r) * cloud;
        c.g += (shade - c.g) * cloud;
        c.b += (shade * 1.02f - c.b) * cloud;
        return c;
    });
    return image;
}

// Green-veined white marble: a sine of x bent by turbulence.
CPixmap BuildMarble() {
    CPixmap image(256, 256, 3);
    Fill(image, [](float u, float v) {
        // The turbulence period 3 matches its ×3 scale, and the fine noise period 32 matches ×32.
        // The vein's phase u + 2v shifts by whole periods at u + 1 or v + 1, so the marble also
        // wraps.
        float turb = FractalNoise(u * 3, v * 3, 5, 0x3A8B1Eu, 3);
        float vein = std::fabs(std::sin(kTau * (u + v * 2 + turb * 1.4f)));
        // Darkening is confined to narrow lines where the sine is near 0: vein = 0.1 gives 0.9^14
        // ≈ 0.23, while vein = 0.5 gives almost 0.
        float dark = std::pow(1.0f - vein, 14.0f);
        float fine = FractalNoise(u * 32, v * 32, 3, 0xF1E5u, 32) * 0.08f;
        // Red and blue lose more than green in the veins (0.75 and 0.70 against 0.55), which tints
        // them green.
        return CColor{0.93f - 0.75f * dark - fine, 0.94f - 0.55f * dark - fine, 0.90f - 0.70f * dark - fine};
    });
    return image;
}

// Brushed metal: noise stretched along x into fine streaks.
CPixmap BuildMetal() {
    CPixmap image(256, 256, 1);
    Fill(image, [](float u, float v) {
        // Each noise is scaled far more along v than along u, so it changes fast from row to row
        // but slowly along a row, which gives horizontal streaks. The periods equal the scales, so
        // the result tiles.
        float streak = FractalNoise(u * 2, v * 256, 4, 0xB0B5u, 2, 256) * 0.6f +
                       FractalNoise(u * 16, v * 64, 3, 0x7E7Au, 16, 64) * 0.4f;
        // The grey stays within 0.45..0.8.
        float c = 0.45f + 0.35f * streak;
        return CColor{c, c, c, 1};
    });
    return image;
}

} // namespace

void AddPatternTextureAssets(std::vector<CAsset>& assets) {
    AddImage(assets, "data/textures/plasma.png",
             "Plasma: smooth rainbow swirls (cosine palette over summed sines). Tiles in both directions.",
             CImageFormat::Png(), BuildPlasma);
    AddImage(assets, "data/textures/clouds.png",
             "Clouds: soft white fractal-noise clouds on black. Tiles in both directions.",
             CImageFormat::Png(), BuildClouds);
    AddImage(assets, "data/textures/glow.png",
             "Particle glow sprite: white, alpha a Gaussian halo with a tight core, 0 at the border.",
             CImageFormat::Png(), BuildGlow);
    AddImage(assets, "data/textures/flare.png",
             "Flare sprite: white-hot core, four long rays, four short diagonal rays and a faint "
             "ring, cooling to blue outwards; alpha 0 at the border.",
             CImageFormat::Png(), BuildFlare);
    AddImage(assets, "data/textures/checker.tga",
             "Checkerboard: 8 x 8 squares of 32 pixels, navy and light grey, with one-pixel "
             "dark seams. Tiles.",
             CImageFormat::Tga(true, true), BuildChecker);
    AddImage(assets, "data/textures/rings.tga",
             "Rings: eight concentric grey rings round the centre, fading out towards the corners.",
             CImageFormat::Tga(false, false), BuildRings);
    AddImage(assets, "data/textures/grid.tga",
             "Grid: white lines every 32 pixels (with a dim one-pixel halo) on black. Tiles; for "
             "floors and tunnels.",
             CImageFormat::Tga(true, true), BuildGrid);
    AddImage(assets, "data/textures/sunset.tga",
             "Sunset backdrop: violet sky to orange horizon, a pale sun low in the middle, dark "
             "ground below 80 %.",
             CImageFormat::Tga(false, false), BuildSunset);
    AddImage(assets, "data/textures/space.jpg",
             "Space backdrop: dark blue-black with magenta and blue nebula clouds and 4000 "
             "stars, mostly faint, a few hundred bright. Wraps left to right (for a sky sphere or a scrolling background).",
             CImageFormat::Jpeg(EChroma::k420, 88), BuildSpace);
    AddImage(assets, "data/textures/sky.jpg",
             "Day sky: deep blue overhead (top) to pale at the horizon (bottom) with white "
             "clouds. Wraps left to right.",
             CImageFormat::Jpeg(EChroma::k422, 90), BuildSky);
    AddImage(assets, "data/textures/marble.jpg",
             "Marble: white stone with dark green veins.",
             CImageFormat::Jpeg(EChroma::k444, 92), BuildMarble);
    AddImage(assets, "data/textures/metal.jpg",
             "Brushed metal: mid-grey with fine horizontal streaks. Tiles.",
             CImageFormat::Jpeg(EChroma::kGrey, 90), BuildMetal);
}

} // namespace NShowGen
