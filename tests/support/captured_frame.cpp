// captured_frame.cpp - reading captured frames back for pixel checks.
#include "support/captured_frame.h"

#include <vorn/func/image.h>

#include <cstdlib>

bool CCapturedFrame::Load(const std::string& path) {
    NVorn::CImage image;
    if (!image.Load(path.c_str()) || !image.GetPixels()) return false;
    const NVorn::CImage::CFormat& f = image.GetFormat();
    m_width = image.GetWidth();
    m_height = image.GetHeight();
    // Zero-filled, so a channel that no source byte maps to stays 0.
    m_rgb.assign(static_cast<size_t>(m_width) * m_height * 3, 0);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            // The source pixel's start: at 32 bits per pixel, x 10 on row 2 begins 2 × rowBytes +
            // 40 bytes in.
            const uint8_t* p = image.GetPixels() + y * f.rowBytes + x * (f.bitsPerPixel / 8);
            for (int i = 0; i < 3; ++i)
                if (f.slot[i] < 3) m_rgb[(static_cast<size_t>(y) * m_width + x) * 3 + f.slot[i]] = p[i];
        }
    return true;
}

// x and y must lie inside the loaded size; the byte index is (y × width + x) × 3.
CPixel CCapturedFrame::At(int x, int y) const {
    const uint8_t* p = &m_rgb[(static_cast<size_t>(y) * m_width + x) * 3];
    return CPixel{p[0], p[1], p[2]};
}

bool CCapturedFrame::Ink(int x0, int y0, int width, int height, int threshold) const {
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) {
            CPixel p = At(x, y);
            // All three channels must be strictly above threshold, so a threshold of 200 rejects
            // 200 but accepts 201.
            if (p.r > threshold && p.g > threshold && p.b > threshold) return true;
        }
    return false;
}

bool Near(const CPixel& p, int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

std::string Describe(const CPixel& p) {
    return std::to_string(p.r) + " " + std::to_string(p.g) + " " + std::to_string(p.b);
}
