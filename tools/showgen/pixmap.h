// pixmap.h - the generator's in-memory picture: 8-bit channels, rows stored
// top row first, 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA) channels.
// Every encoder takes this layout and does its own channel reordering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NShowGen {

struct CPixmap {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;

    CPixmap() = default;
    CPixmap(int w, int h, int c) : width(w), height(h), channels(c), pixels(size_t(w) * h * c, 0) {}

    uint8_t* At(int x, int y) { return &pixels[(size_t(y) * width + x) * channels]; }
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * channels]; }
    size_t RowBytes() const { return size_t(width) * channels; }
};

// Linear colour with components nominally in 0..1; Store clamps and rounds.
struct CColor {
    float r = 0, g = 0, b = 0, a = 1;
};

inline uint8_t ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

// Writes a colour into a pixel of any channel count (grey = Rec. 601 luma).
void Store(CPixmap& image, int x, int y, const CColor& c);

// Fills every pixel from a function of normalised coordinates u, v in [0, 1).
template <class F>
void Fill(CPixmap& image, F&& shade) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            Store(image, x, y, shade((x + 0.5f) / image.width, (y + 0.5f) / image.height));
}

} // namespace NShowGen
