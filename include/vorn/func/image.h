// image.h - the engine's in-memory picture and its pixel-format descriptor.
//
// A CImage is a tightly packed pixel buffer described by a CImage::CFormat.
// Decoders hand over pixels in the layout they naturally produce (JPEG:
// YCbCr8 or L8, PNG: L8/LA8/RGB8/RGBA8, TGA: BGR8/BGRA8/L8); consumers that
// need another layout call CImage::Convert, which has fast routines for the
// common 8-bit layouts and a slow generic routine that logs its cost.
//
// Pixel packing: no row padding beyond the rounding of rowBytes; within a
// pixel stored channels follow each other from channel 0, each depth[i] bits,
// packed least significant bit first (an 8-bit channel is one byte, a 16-bit
// channel two bytes low byte first, a 5-6-5 pixel one little-endian word with
// channel 0 in the low 5 bits). The first row in memory is the top row.
//
// Errors: the operations that "raise" throw NVorn::CError (base/error.h) with
// the constant texts given below; they mark caller errors. Decoder errors end
// an image load, and Load then returns false after logging the text.
//
// Depends on: base (memorymanager, error, log, sys), func/stream.
#pragma once

#include <cstdint>

namespace NVorn {

class CStream;

class CImage {
public:
    // A plain value type, copied by value. Every setter recomputes the
    // derived fields (bitsPerPixel, rowBytes, size).
    class CFormat {
    public:
        // formatClass values.
        enum { CLASS_BITS = 1, CLASS_CHANNELS = 2, CLASS_COMPRESSED = 3 };
        // model values (channel formats).
        enum { MODEL_LUMINANCE = 1, MODEL_RGB = 2, MODEL_YCBCR = 3 };
        // slot values: the component a stored channel holds. For luminance
        // the luminance is in SLOT_RED; for YCbCr Y, Cb, Cr are in red,
        // green and blue.
        enum { SLOT_RED = 0, SLOT_GREEN = 1, SLOT_BLUE = 2, SLOT_ALPHA = 3, SLOT_ABSENT = 255 };
        // Presets for Set(); any other number only sets the size.
        enum {
            PRESET_RGB8 = 1,    // RGB, 8,8,8 slots 0,1,2
            PRESET_RGBA8 = 2,   // RGB, 8,8,8,8 slots 0,1,2,3
            PRESET_L8 = 3,      // luminance, 8
            PRESET_LA8 = 4,     // luminance, 8,8 slots 0,3
            PRESET_YCBCR8 = 5,  // YCbCr, 8,8,8 slots 0,1,2
            PRESET_DXT1 = 6,    // compressed kind 4: S3TC DXT1 blocks
            PRESET_COMPRESSED5 = 7,
            PRESET_COMPRESSED6 = 8
        };
        // Value of width/height after construction: "not set".
        enum { SIZE_UNSET = 0xFFFF };

        CFormat();

        // Stores the size and updates.
        void SetSize(int width, int height);
        // Class 2 only, else raises "CImage::CFormat::SetChannels: Wrong type.".
        // Stores the model and the four slots; channels = index of the last
        // slot that is not 255, plus one.
        void SetChannels(int model, int c0, int c1, int c2, int c3);
        // Class 2 only, else raises "CImage::CFormat::SetChannelDepths: Wrong type.".
        // channels = index of the last non-zero depth, plus one.
        void SetChannelDepths(int d0, int d1, int d2, int d3);
        // One of the PRESET_ values at the given size (size is set first).
        void Set(int preset, int width, int height);
        // A class-2 format of unset size; the bytes of packedDepths and
        // packedSlots, most significant first, are depth[0..3] and slot[0..3]
        // (0x08080800 with 0x000102FF is RGB8).
        static CFormat MakeFormat(int model, uint32_t packedDepths, uint32_t packedSlots);

        // Equal when both are class 2 with equal bitsPerPixel, model, depths
        // and slots. Formats of any other class never compare equal.
        bool operator==(const CFormat& other) const;
        bool operator!=(const CFormat& other) const { return !(*this == other); }

        // Recomputes bitsPerPixel, rowBytes and size.
        void Update();

        // Fields in declaration order.
        uint32_t formatClass;  // CLASS_*
        uint8_t channels;      // stored channels 0..4; compressed kind for class 3
        uint8_t model;         // MODEL_*
        uint8_t depth[4];      // bits of stored channel 0..3, 0 when absent
        uint8_t slot[4];       // SLOT_* held by stored channel 0..3
        uint16_t width;
        uint16_t height;
        int32_t size;          // height * rowBytes
        int32_t rowBytes;      // (bitsPerPixel * width + 7) / 8
        uint16_t bitsPerPixel; // derived
    };

    // Largest pixel buffer a decoder will create (256 MiB).
    static const int64_t kMaxImageBytes = int64_t(256) << 20;
    // True when width and height are 1..65535 and width * height *
    // bytesPerPixel neither overflows nor exceeds kMaxImageBytes. Readers
    // check this before they allocate anything.
    static bool SizeAcceptable(int64_t width, int64_t height, int64_t bytesPerPixel);

    CImage();
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Adopts the format; keeps the pixel buffer when its size equals the new
    // size, else reallocates (contents undefined). Returns true.
    bool Create(const CFormat& format);
    // Create(other's format), then copies the pixels.
    bool Copy(const CImage& other);
    // Releases the pixels (the format stays).
    void Free();
    // Swaps row i with row height-1-i; heights 0 and 1 are untouched.
    void FlipVertical();
    // By bitsPerPixel: 8 sets every byte to the low byte of value; 24 stores
    // the three low bytes (byte 0 first) in every pixel; 32 stores value as a
    // 32-bit word in every pixel; other depths raise
    // "NVorn::CImage::Clear() : Unimplemented Color Format".
    void Clear(uint32_t value);
    // 8, 24 and 32 bits per pixel as Clear; other depths: nothing. No bounds
    // check beyond the buffer: callers pass coordinates inside the image.
    void SetPixel(int x, int y, uint32_t value);
    // Byte 3 of a 32-bit pixel; 0 for other depths.
    uint8_t GetAlpha(int x, int y) const;

    // Reads the image through the image-format registry: the first format
    // whose MIME value matches the stream's decodes it. False when no format
    // matches or the reader fails; a raised decoder error is caught here and
    // logged as "[IMAGE] Unable to load '<file>': <text>\n". The formats are
    // registered on first use when the program has not done it.
    bool Load(CStream& stream);
    // Opens the file (MIME value from its extension) and loads it.
    bool Load(const char* fileName);

    // Converts into destination: its format is target with this image's
    // width and height. DXT1 sources are decoded to RGBA8 first; then a fast
    // routine for the common 8-bit pairs, a copy for identical formats, or
    // the generic routine (logs "Performace Warning: ..."). Sources and
    // targets of different classes raise
    // "CImage::Convert: Type convertion isn't implementeded".
    void Convert(const CFormat& target, CImage& destination) const;

    const CFormat& GetFormat() const { return m_format; }
    uint8_t* GetPixels() { return m_pixels; }
    const uint8_t* GetPixels() const { return m_pixels; }
    int GetWidth() const { return m_format.width; }
    int GetHeight() const { return m_format.height; }

    CFormat m_format;
    uint8_t* m_pixels; // m_format.size bytes from the tracked allocator, or null
};

// Runs the fast converter for (source, destination) when the table has one;
// false when it has none. Used by Convert; exposed for benchmarks and tests.
bool ConvertFast(const CImage::CFormat& source, const CImage::CFormat& destination,
                 const uint8_t* in, uint8_t* out, int pixels);
// Number of entries in the fast-converter table (40).
int FastConverterCount();
// The generic per-channel routine; logs its cost.
void ConvertGeneric(const CImage& source, CImage& destination);
// Decodes DXT1 blocks of a width x height image into RGBA8 pixels (alpha 0).
void DecodeDXT1(const uint8_t* blocks, int width, int height, uint8_t* rgba);
// The same with the byte count of blocks: blocks past it decode as zero.
void DecodeDXT1Sized(const uint8_t* blocks, int64_t available, int width, int height, uint8_t* rgba);

} // namespace NVorn
