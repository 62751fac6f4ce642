// cube_faces.cpp - the six test faces data/testdata/posx.tga ... negz.tga
// that the player loads at start as a test texture and a test cube map. Each
// face has its own colour, a grid, a frame and its name in large letters, so
// a wrongly oriented or swapped face is plain to see.
#include "assets.h"
#include "font.h"

#include <string>

namespace NShowGen {

namespace {

struct CFace {
    const char* file;
    const char* label;
    const char* colorName;
    CColor color;
};

// Opposite faces take complementary colours: X red/cyan, Y green/magenta,
// Z blue/yellow.
const CFace kFaces[6] = {
    {"posx", "+X", "red", {0.85f, 0.15f, 0.12f}},   {"negx", "-X", "cyan", {0.10f, 0.75f, 0.80f}},
    {"posy", "+Y", "green", {0.15f, 0.72f, 0.18f}}, {"negy", "-Y", "magenta", {0.78f, 0.18f, 0.75f}},
    {"posz", "+Z", "blue", {0.15f, 0.25f, 0.88f}},  {"negz", "-Z", "yellow", {0.88f, 0.80f, 0.15f}},
};

constexpr int kFaceSize = 128;

CPixmap BuildFace(const CFace& face) {
    CPixmap image(kFaceSize, kFaceSize, 3);
    for (int y = 0; y < kFaceSize; ++y)
        for (int x = 0; x < kFaceSize; ++x) {
            // Darker towards the bottom right, so the face's own up and left show.
            float shade = 1.0f - 0.35f * (x + y) / (2.0f * kFaceSize);
            CColor c{face.color.r * shade, face.color.g * shade, face.color.b * shade};
            if (x % 16 == 0 || y % 16 == 0) c = CColor{c.r * 0.6f, c.g * 0.6f, c.b * 0.6f};
            if (x < 3 || y < 3 || x >= kFaceSize - 3 || y >= kFaceSize - 3) c = CColor{1, 1, 1};
            Store(image, x, y, c);
        }
    // Marker in the top-left corner: a white square.
    for (int y = 8; y < 20; ++y)
        for (int x = 8; x < 20; ++x) Store(image, x, y, CColor{1, 1, 1});
    const int scale = 5;
    int textWidth = 2 * kFontAdvance * scale - scale;
    int tx = (kFaceSize - textWidth) / 2, ty = (kFaceSize - kGlyphHeight * scale) / 2 + scale;
    DrawText(image, tx + 2, ty + 2, scale, face.label, CColor{0, 0, 0, 0.6f});
    DrawText(image, tx, ty, scale, face.label, CColor{1, 1, 1, 1});
    DrawText(image, 24, 10, 1, face.file, CColor{1, 1, 1, 1});
    return image;
}

} // namespace

void AddCubeFaceAssets(std::vector<CAsset>& assets) {
    for (int i = 0; i < 6; ++i) {
        const CFace& face = kFaces[i];
        // Alternate the stored layouts so both TGA codings are exercised
        // by the player's start-up.
        bool odd = i % 2 == 1;
        std::string description = std::string("Test cube face ") + face.label + ": " + face.colorName +
                                  ", darker towards the bottom right, with a 16-pixel grid, white frame, white square at the top "
                                  "left, the file name beside it and \"" + face.label +
                                  "\" large in the middle.";
        const CFace* f = &face;
        AddImage(assets, std::string("data/testdata/") + face.file + ".tga", description,
                 CImageFormat::Tga(odd, !odd), [f] { return BuildFace(*f); });
    }
}

} // namespace NShowGen
