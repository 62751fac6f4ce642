// pngformat.cpp - the PNG reader: chunk loop, IDAT data through the zlib
// stream, and filter reversal.
// Depends on: pngformat.h, image, deflate, stream, error, sys.
#include <vorn/ext/loader/png/pngformat.h>

#include <vorn/base/error.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/ext/compr/deflate.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

namespace NVorn {

namespace {

// The fixed eight-byte PNG signature, compared byte by byte in Read.
const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool IsType(const uint8_t* type, const char* name) { return MemCompare(type, name, 4) == 0; }

// The data of consecutive IDAT chunks as one byte sequence. When the chunk
// after an exhausted one is not IDAT, reads stop short and the header of
// that chunk is kept for the chunk loop (its CRC already consumed the
// previous chunk's trailer).
class CIDATStream : public CStream {
public:
    // firstLength is the data length of the IDAT chunk whose header the caller has already read.
    CIDATStream(CStream& source, uint32_t firstLength) : m_source(source), m_left(firstLength) {}
    bool IsOpen() override { return m_source.IsOpen(); }
    bool IsEnd() override { return m_stopped || m_ended; }
    int Read(void* buffer, int count) override {
        if (count <= 0) return 0;
        uint8_t* out = static_cast<uint8_t*>(buffer);
        int done = 0;
        while (done < count) {
            if (m_left > 0) {
                // Takes no more than what is left of the current chunk, so a read never runs into
                // its CRC.
                int take = m_left < uint32_t(count - done) ? int(m_left) : count - done;
                // A null buffer is passed on as null, the form this file uses to skip bytes.
                int got = m_source.Read(out ? out + done : nullptr, take);
                if (got <= 0) {
                    m_ended = true;
                    break;
                }
                m_left -= uint32_t(got);
                done += got;
                continue;
            }
            if (m_stopped || m_ended) break;
            // Between chunks come the previous chunk's 4-byte CRC, then the next chunk's length
            // and type.
            uint8_t trailer[12];
            if (m_source.Read(trailer, 12) != 12) {
                m_ended = true;
                break;
            }
            uint32_t length = BigEndian32(trailer + 4);
            // A header of another type is held here for the chunk loop instead of being read
            // again.
            if (!IsType(trailer + 8, "IDAT")) {
                m_stopped = true;
                m_pendingLength = length;
                MemCopy(m_pendingType, trailer + 8, 4);
                break;
            }
            // PNG limits chunk lengths to 2^31 - 1.
            if (length > 0x7FFFFFFFu) Raise("Unable to load. Bad chunk length");
            m_left = length;
        }
        return done;
    }
    // True when the data ran into a chunk of another type.
    bool Stopped() const { return m_stopped; }
    uint32_t PendingLength() const { return m_pendingLength; }
    const uint8_t* PendingType() const { return m_pendingType; }
    uint32_t Left() const { return m_left; }

private:
    CStream& m_source;
    uint32_t m_left;
    bool m_stopped = false;
    bool m_ended = false;
    uint32_t m_pendingLength = 0;
    uint8_t m_pendingType[4] = {0, 0, 0, 0};
};

struct CHeader {
    uint32_t width = 0, height = 0;
    // A bitDepth of -1 marks that no IHDR has been seen yet; the IDAT branch checks it.
    int bitDepth = -1, colourType = 0, compression = 0, filter = 0, interlace = 0;
    int bytesPerPixel = 0;
};

// Decodes every row of the image from the IDAT data starting at the current
// chunk. Returns the IDAT stream's position facts through idatOut.
void DecodeImage(CStream& in, uint32_t length, const CHeader& h, CImage& image, bool& stopped,
                 uint32_t& pendingLength, uint8_t* pendingType) {
    CIDATStream idat(in, length);
    CZlibStream zlib(idat);
    if (!zlib.IsOpen()) Raise(zlib.GetMessage() ? zlib.GetMessage() : "Unable to load. zlib header check failed");
    const int rowBytes = image.m_format.rowBytes;
    // An all-zero row stands in for the row above the first, which the Up, Average and Paeth
    // filters read.
    uint8_t* zero = static_cast<uint8_t*>(Alloc(rowBytes, __FILE__, __LINE__));
    MemSet(zero, 0, size_t(rowBytes));
    try {
        for (int y = 0; y < image.m_format.height; ++y) {
            uint8_t filter;
            uint8_t* row = image.m_pixels + int64_t(y) * rowBytes;
            // Each row is one filter-type byte followed by rowBytes of filtered data.
            if (zlib.Read(&filter, 1) != 1 || zlib.Read(row, rowBytes) != rowBytes) {
                // If inflate has not finished and the data ran into a chunk of another type, the
                // IDAT chunks were not consecutive.
                if (zlib.GetInflate().GetState() != CInflateStream::STATE_DONE && idat.Stopped())
                    Raise("Invalid PNG file. IDAT chunks must");
                Raise("Unable to load. Not enough image data");
            }
            // Rows are unfiltered in place, each against the previous row, which is already
            // unfiltered.
            UnfilterPNGRow(filter, row, y ? row - rowBytes : zero, rowBytes, h.bytesPerPixel);
        }
    } catch (const CError& e) {
        // The scratch row is freed before the error is rethrown.
        Free(zero);
        // Data cut short by the next chunk is the IDAT sequence's fault.
        if (idat.Stopped() && StrCompare(e.Text(), "Inflate: unexpected end of data") == 0)
            Raise("Invalid PNG file. IDAT chunks must");
        throw;
    }
    Free(zero);
    // Whatever is left of the chunk the data ended in is skipped.
    if (idat.Left() > 0) in.Read(nullptr, int(idat.Left()));
    // When stopped, the next chunk's header has already been read, and these outputs carry it back
    // to the caller.
    stopped = idat.Stopped();
    pendingLength = idat.PendingLength();
    MemCopy(pendingType, idat.PendingType(), 4);
}

} // namespace

void UnfilterPNGRow(int filter, uint8_t* x, const uint8_t* b, int rowBytes, int bpp) {
    switch (filter) {
    case 1:
        // Sub adds the byte bpp to the left; the first bpp bytes have no left neighbour and stay
        // as they are.
        for (int i = bpp; i < rowBytes; ++i) x[i] = uint8_t(x[i] + x[i - bpp]);
        break;
    case 2:
        // Up adds the byte above.
        for (int i = 0; i < rowBytes; ++i) x[i] = uint8_t(x[i] + b[i]);
        break;
    case 3:
        for (int i = 0; i < bpp && i < rowBytes; ++i) x[i] = uint8_t(x[i] + (b[i] >> 1));
        // Average takes the sum in int before the shift, so 200 and 100 give 150 without wrapping.
        for (int i = bpp; i < rowBytes; ++i) x[i] = uint8_t(x[i] + ((x[i - bpp] + b[i]) >> 1));
        break;
    case 4:
        for (int i = 0; i < bpp && i < rowBytes; ++i) x[i] = uint8_t(x[i] + b[i]);
        for (int i = bpp; i < rowBytes; ++i) {
            // Paeth: pa, pb and pc are the distances of a + up - c from a, up and c, and ties go
            // to a, then up. Example: a = 10, up = 20, c = 15 give pa = 5, pb = 5, pc = 0, so c is
            // added.
            int a = x[i - bpp], up = b[i], c = b[i - bpp];
            int pa = up - c, pb = a - c;
            int pc = pa + pb;
            pa = pa < 0 ? -pa : pa;
            pb = pb < 0 ? -pb : pb;
            pc = pc < 0 ? -pc : pc;
            int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? up : c);
            x[i] = uint8_t(x[i] + predictor);
        }
        break;
    // Type 0 and unknown types leave the row unchanged.
    default:
        break;
    }
}

const CMimeType& CPNGFormat::Type() {
    static const CMimeType type("image/png");
    return type;
}

bool CPNGFormat::Matches(const CMimeType& type) { return type == Type(); }

bool CPNGFormat::Read(CStream& source, CImage& image) {
    // Reads go through a 32 KiB buffer.
    CBufferedReader in(&source, 32768);
    for (int i = 0; i < 8; ++i) {
        uint8_t b;
        // A wrong signature is reported as false, not raised.
        if (in.Read(&b, 1) != 1 || b != kSignature[i]) return false;
    }
    CHeader h;
    bool decoded = false;
    bool pending = false;
    uint32_t length = 0;
    uint8_t type[4];
    for (;;) {
        if (pending) {
            pending = false;
        } else {
            if (in.IsEnd()) return false;
            uint8_t chunk[8];
            if (in.Read(chunk, 8) != 8) return false;
            length = BigEndian32(chunk);
            MemCopy(type, chunk + 4, 4);
        }
        if (length > 0x7FFFFFFFu) Raise("Unable to load. Bad chunk length");
        if (IsType(type, "IHDR")) {
            uint8_t b[13];
            if (length < 13 || in.Read(b, 13) != 13) return false;
            h.width = BigEndian32(b);
            h.height = BigEndian32(b + 4);
            h.bitDepth = b[8];
            h.colourType = b[9];
            h.compression = b[10];
            h.filter = b[11];
            h.interlace = b[12];
            int preset = 0;
            switch (h.colourType) {
            case 0: preset = CImage::CFormat::PRESET_L8; h.bytesPerPixel = 1; break;
            case 2: preset = CImage::CFormat::PRESET_RGB8; h.bytesPerPixel = 3; break;
            case 4: preset = CImage::CFormat::PRESET_LA8; h.bytesPerPixel = 2; break;
            case 6: preset = CImage::CFormat::PRESET_RGBA8; h.bytesPerPixel = 4; break;
            default: preset = 0; break;
            }
            // Only 8-bit grey, RGB, grey-alpha and RGBA are accepted; palette images and other
            // depths raise.
            if (!preset || h.bitDepth != 8) Raise("Unable to load. Can't handle this colortype and bitdepth");
            if (h.interlace != 0) Raise("Unable to load. Can't handle interlaced images");
            if (!CImage::SizeAcceptable(h.width, h.height, h.bytesPerPixel)) Raise("Unable to load. Bad image size");
            CImage::CFormat format;
            format.Set(preset, int(h.width), int(h.height));
            image.Create(format);
            // A later IHDR recreates the image, so it needs its own IDAT data again.
            decoded = false;
            // Bytes past the 13 known ones are skipped.
            in.Read(nullptr, int(length - 13));
        } else if (IsType(type, "IDAT")) {
            if (h.bitDepth < 0) Raise("Unable to load. IDAT chunk before IHDR chunk");
            if (h.compression != 0) Raise("Unable to load. Unknown compression method");
            if (h.filter != 0) Raise("Unable to load. Unknown filter method");
            // IDAT chunks after the image is complete are skipped.
            if (decoded) {
                // Later IDAT chunks the image data did not need.
                in.Read(nullptr, int(length));
            } else {
                bool stopped = false;
                // length and type double as outputs: when the data stops at another chunk they
                // receive its header, which the next pass handles through pending.
                DecodeImage(in, length, h, image, stopped, length, type);
                decoded = true;
                if (stopped) {
                    // The next chunk's header is read; its predecessor's CRC too.
                    pending = true;
                    // continue bypasses the CRC read, since that CRC was consumed along with the
                    // header.
                    continue;
                }
            }
        } else if (IsType(type, "IEND")) {
            // IEND ends the read successfully only after image data has been decoded.
            if (!decoded) Raise("Unable to load. Missing IDAT chunk");
            return true;
        } else if (IsType(type, "PLTE") && (h.colourType == 2 || h.colourType == 6) && h.bitDepth >= 0) {
            // A suggested palette for viewers with few colours.
            in.Read(nullptr, int(length));
        } else if (type[0] < 0x61) {
            // A first type letter below 'a' (upper case) marks a critical chunk; this branch also
            // catches PLTE for grey images and any PLTE before IHDR.
            Raise("Unable to load. Found a critical chunk that I don't understand.");
        } else {
            // Ancillary chunks are skipped.
            in.Read(nullptr, int(length));
        }
        uint8_t crc[4];
        // The CRC bytes are consumed so that the next header read starts at the following chunk.
        if (in.Read(crc, 4) != 4) return false;
    }
}

} // namespace NVorn
