// encode_tga.cpp - TGA writer: 18-byte header, optional run-length packets,
// channel order BGR(A) as the format stores it.
#include "encoders.h"

#include <stdexcept>

namespace NShowGen {

namespace {

void Put16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

// One row in file channel order (RGB -> BGR, RGBA -> BGRA, grey as is).
std::vector<uint8_t> FileRow(const CPixmap& image, int y) {
    std::vector<uint8_t> row(image.RowBytes());
    const uint8_t* src = image.At(0, y);
    int c = image.channels;
    for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = src + x * c;
        uint8_t* q = &row[size_t(x) * c];
        if (c == 1) {
            q[0] = p[0];
        } else {
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            if (c == 4) q[3] = p[3];
        }
    }
    return row;
}

// Run-length packets of one row: a header byte with bit 7 set repeats the
// next pixel (count & 0x7F) + 1 times; clear, it precedes that many literal
// pixels. Runs of two are left literal, where a packet saves nothing.
void EncodeRow(const std::vector<uint8_t>& row, int bpp, std::vector<uint8_t>& out) {
    int n = int(row.size()) / bpp;
    auto same = [&](int a, int b) {
        for (int k = 0; k < bpp; ++k)
            if (row[size_t(a) * bpp + k] != row[size_t(b) * bpp + k]) return false;
        return true;
    };
    int x = 0;
    while (x < n) {
        int run = 1;
        while (x + run < n && run < 128 && same(x, x + run)) ++run;
        if (run >= 3) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), row.begin() + size_t(x) * bpp, row.begin() + size_t(x + 1) * bpp);
            x += run;
            continue;
        }
        int start = x, count = 0;
        while (x < n && count < 128) {
            if (count > 0 && x + 2 < n && same(x, x + 1) && same(x, x + 2)) break;
            ++x;
            ++count;
        }
        out.push_back(uint8_t(count - 1));
        out.insert(out.end(), row.begin() + size_t(start) * bpp, row.begin() + size_t(start + count) * bpp);
    }
}

} // namespace

std::vector<uint8_t> EncodeTga(const CPixmap& image, const CTgaOptions& options) {
    int c = image.channels;
    if (c != 1 && c != 3 && c != 4) throw std::runtime_error("TGA holds grey, RGB or RGBA only");
    if (image.width < 1 || image.height < 1 || image.width > 65535 || image.height > 65535)
        throw std::runtime_error("TGA size out of range");
    int type = (c == 1 ? 3 : 2) + (options.runLength ? 8 : 0);
    std::vector<uint8_t> out;
    out.push_back(0);              // no ID field
    out.push_back(0);              // no colour map
    out.push_back(uint8_t(type));
    for (int i = 0; i < 5; ++i) out.push_back(0); // colour-map fields
    Put16(out, 0);                 // x origin
    Put16(out, 0);                 // y origin
    Put16(out, image.width);
    Put16(out, image.height);
    out.push_back(uint8_t(c * 8));
    // Bit 5: the first stored row is the top row; bits 0-3: alpha bits.
    out.push_back(uint8_t((options.topDown ? 0x20 : 0) | (c == 4 ? 8 : 0)));
    for (int i = 0; i < image.height; ++i) {
        int y = options.topDown ? i : image.height - 1 - i;
        std::vector<uint8_t> row = FileRow(image, y);
        if (options.runLength)
            EncodeRow(row, c, out);
        else
            out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace NShowGen
