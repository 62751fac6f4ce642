// tgaformat.cpp - the TGA reader and writer.
// Depends on: tgaformat.h, image, deflate (RLEDecoder), stream, memorymanager, error.
#include <vorn/ext/loader/tga/tgaformat.h>

#include <vorn/base/error.h>
#include <vorn/base/memorymanager.h>
#include <vorn/ext/compr/deflate.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

namespace NVorn {

namespace {
// Fields in the byte order of the 18-byte TGA header.
struct CTGAHeader {
    uint8_t idLength;
    uint8_t colourMapType;
    uint8_t imageType;
    uint16_t colourMapFirst;
    uint16_t colourMapLength;
    uint8_t colourMapEntryBits;
    uint16_t xOrigin;
    uint16_t yOrigin;
    uint16_t width;
    uint16_t height;
    uint8_t pixelBits;
    uint8_t descriptor;
};

// The 18-byte header, little-endian, field by field. False when short.
bool ReadHeader(CStream& s, CTGAHeader& h) {
    uint8_t b[18];
    // A stream that yields fewer than 18 bytes makes Read return false without raising.
    if (s.Read(b, 18) != 18) return false;
    h.idLength = b[0];
    h.colourMapType = b[1];
    h.imageType = b[2];
    // Each 16-bit field is low byte first: bytes 0x20 then 0x03 give 0x0320, that is 800.
    h.colourMapFirst = uint16_t(b[3] | b[4] << 8);
    h.colourMapLength = uint16_t(b[5] | b[6] << 8);
    h.colourMapEntryBits = b[7];
    h.xOrigin = uint16_t(b[8] | b[9] << 8);
    h.yOrigin = uint16_t(b[10] | b[11] << 8);
    h.width = uint16_t(b[12] | b[13] << 8);
    h.height = uint16_t(b[14] | b[15] << 8);
    h.pixelBits = b[16];
    h.descriptor = b[17];
    return true;
}

// Stores v low byte first, the header's byte order; only the low 16 bits of v are kept.
void Put16(uint8_t* p, int v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
} // namespace

const CMimeType& CTGAFormat::Type() {
    static const CMimeType type("image/targa");
    return type;
}

bool CTGAFormat::Matches(const CMimeType& type) { return type == Type(); }

bool CTGAFormat::Read(CStream& source, CImage& image) {
    if (!source.IsOpen()) return false;
    CTGAHeader h;
    if (!ReadHeader(source, h)) return false;
    // Reading into nullptr skips the image ID and then the colour map, whose entries are rounded
    // up to whole bytes: 256 entries of 24 bits skip 768 bytes.
    source.Read(nullptr, h.idLength);
    source.Read(nullptr, h.colourMapLength * ((h.colourMapEntryBits + 7) / 8));

    // Depths are set before slots: SetChannels then recounts the channels from the slots, and its
    // Update clears the depth of every channel past the last present slot, so the pixel size
    // follows the slots given in each case.
    CImage::CFormat format;
    format.formatClass = CImage::CFormat::CLASS_CHANNELS;
    format.SetSize(h.width, h.height);
    format.SetChannelDepths(8, 8, 8, 8);
    // Types 2 and 10 are true-colour and 3 and 11 greyscale, the second of each pair run-length
    // encoded; any other type, colour-mapped included, frees the image and returns false rather
    // than raising.
    switch (h.imageType) {
    case 2:
    case 10:
        if (h.pixelBits == 24) {
            // TGA stores pixels as blue, green, red (then alpha), so channel 0 carries component
            // 2.
            format.SetChannels(CImage::CFormat::MODEL_RGB, 2, 1, 0, 255);
        } else if (h.pixelBits == 32) {
            format.SetChannels(CImage::CFormat::MODEL_RGB, 2, 1, 0, 3);
        } else {
            Raise("tgaloader: bad format");
        }
        break;
    case 3:
    case 11:
        if (h.pixelBits != 8) Raise("tgaloader: bad format");
        format.SetChannels(CImage::CFormat::MODEL_LUMINANCE, 0, 255, 255, 255);
        break;
    default:
        image.Free();
        return false;
    }
    const int pixelBytes = h.pixelBits / 8;
    // Checked before anything is allocated; a zero width or height raises here.
    if (!CImage::SizeAcceptable(h.width, h.height, pixelBytes)) Raise("tgaloader: bad image size");

    image.Create(format);
    const int bytes = h.width * h.height * pixelBytes;
    // Uncompressed types read the whole pixel block in one call, and a short read raises.
    if (h.imageType == 2 || h.imageType == 3) {
        if (source.Read(image.m_pixels, bytes) != bytes) Raise("tgaloader: unexpected end of data");
    } else {
        // Packets may cross rows: everything left is decoded in one request.
        int position = source.GetPosition();
        int size = source.GetSize();
        // left is -1 when the position is negative or the size is below it; that is taken as a
        // source of unknown size.
        int left = (position >= 0 && size >= position) ? size - position : -1;
        if (left < 0) {
            // A source of unknown size is decoded straight from the stream.
            RLEDecoder rle(source, pixelBytes);
            rle.Read(image.m_pixels, bytes);
        } else {
            // Buffering the rest of the source lets the decoder work from memory; at least one
            // byte is allocated so an empty remainder still gets a buffer.
            uint8_t* data = static_cast<uint8_t*>(Alloc(left > 0 ? left : 1, __FILE__, __LINE__));
            try {
                int got = source.Read(data, left);
                CMemoryReader memory(data, got < 0 ? 0 : got);
                RLEDecoder rle(memory, pixelBytes);
                rle.Read(image.m_pixels, bytes);
            } catch (...) {
                Free(data);
                throw;
            }
            Free(data);
        }
    }
    // Bit 5 of the descriptor marks a top-left origin; without it the rows are stored bottom-up
    // and are flipped into top-down order.
    if (!(h.descriptor & 0x20)) image.FlipVertical();
    return true;
}

// Writes an uncompressed TGA with the pixel bytes exactly as they sit in memory; depths other than
// 8, 24 and 32 bits per pixel are refused.
bool CTGAFormat::Write(CWriteStream& target, const CImage& image) {
    const CImage::CFormat& f = image.m_format;
    int bits = f.bitsPerPixel;
    if (bits != 8 && bits != 24 && bits != 32) return false;
    uint8_t header[18] = {0};
    // Type 3 (greyscale) for 8 bits, type 2 (true-colour) otherwise; the fields left at zero mean
    // no ID, no colour map and origin 0,0.
    header[2] = bits == 8 ? 3 : 2;
    Put16(header + 12, f.width);
    Put16(header + 14, f.height);
    header[16] = uint8_t(bits);
    // 0x20 marks the rows as top-down, matching memory order, so no flip is needed; for 32 bits
    // the low bits add 8 alpha bits per pixel.
    header[17] = bits == 32 ? 0x28 : 0x20;
    if (target.Write(header, 18) != 18) return false;
    // An image with no buffer or a zero size gets only the header.
    if (f.size > 0 && image.m_pixels && target.Write(image.m_pixels, f.size) != f.size) return false;
    return true;
}

} // namespace NVorn
