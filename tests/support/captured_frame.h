// captured_frame.h - one frame the player wrote in capture mode, read back
// through the engine's own image loader, for tests that check pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CPixel {
    int r, g, b;
};

// A captured frame as RGB bytes, top row first.
class CCapturedFrame {
public:
    // False when the file cannot be loaded as an image.
    bool Load(const std::string& path);
    CPixel At(int x, int y) const;
    // Any point type with x and y members.
    template <class P>
    CPixel At(const P& p) const {
        return At(p.x, p.y);
    }
    // Whether any pixel of the rectangle has all channels above threshold.
    bool Ink(int x0, int y0, int width, int height, int threshold) const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<uint8_t>& Data() const { return m_rgb; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_rgb;
};

// Each channel within tolerance of (r, g, b).
bool Near(const CPixel& p, int r, int g, int b, int tolerance = 3);
// "r g b", for failure messages.
std::string Describe(const CPixel& p);
