// image.cpp - CImage and its format descriptor: setters, buffer handling,
// flips, clears, and loading through the image-format registry.
// Depends on: memorymanager, error, log, sys, stream, filestream, imageformat.
#include <vorn/func/image.h>

#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/func/filestream.h>
#include <vorn/func/imageformat.h>
#include <vorn/func/stream.h>

namespace NVorn {

// Width and height start unset, so a fresh format's derived sizes come from that unset value until
// SetSize or Set is called.
CImage::CFormat::CFormat()
    : formatClass(0), channels(0), model(0), depth{0, 0, 0, 0}, slot{0, 0, 0, 0},
      width(SIZE_UNSET), height(SIZE_UNSET), size(0), rowBytes(0), bitsPerPixel(0) {
    Update();
}

// Derived fields. Arithmetic in 64 bits, stored truncated to the field widths
// (the unset size 0xFFFF enters as is).
void CImage::CFormat::Update() {
    // bitsPerPixel depends on the class: CLASS_BITS packs channels into the low byte and model
    // into the high byte, CLASS_CHANNELS sums the counted depths, and compressed formats with 4 to
    // 6 channels count 4 bits.
    switch (formatClass) {
    case CLASS_BITS:
        bitsPerPixel = uint16_t(channels | (model << 8));
        break;
    case CLASS_CHANNELS: {
        int sum = 0;
        for (int i = 0; i < 4; ++i) {
            // Channels past the count lose their depth and slot, so stale entries cannot add to
            // later sums or comparisons.
            if (i < channels) {
                sum += depth[i];
            } else {
                depth[i] = 0;
                slot[i] = SLOT_ABSENT;
            }
        }
        bitsPerPixel = uint16_t(sum);
        break;
    }
    case CLASS_COMPRESSED:
        bitsPerPixel = (channels >= 4 && channels <= 6) ? 4 : 0;
        break;
    default:
        bitsPerPixel = 0;
        break;
    }
    // Rows round up to whole bytes: 24 bits at width 5 give (120 + 7) / 8 = 15 bytes, and 4 bits
    // at width 8 give 4.
    int64_t row = (int64_t(bitsPerPixel) * width + 7) / 8;
    rowBytes = int32_t(row);
    size = int32_t(row * height);
}

// Values are truncated to 16 bits; Update then recomputes rowBytes and size.
void CImage::CFormat::SetSize(int w, int h) {
    width = uint16_t(w);
    height = uint16_t(h);
    Update();
}

// The channel count is one past the last slot that is not SLOT_ABSENT, so an absent slot in the
// middle still counts.
void CImage::CFormat::SetChannels(int m, int c0, int c1, int c2, int c3) {
    if (formatClass != CLASS_CHANNELS) Raise("CImage::CFormat::SetChannels: Wrong type.");
    model = uint8_t(m);
    const int slots[4] = {c0, c1, c2, c3};
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        slot[i] = uint8_t(slots[i]);
        if (slot[i] != SLOT_ABSENT) count = i + 1;
    }
    channels = uint8_t(count);
    Update();
}

// Counts up to the last nonzero depth; this count replaces whatever SetChannels counted.
void CImage::CFormat::SetChannelDepths(int d0, int d1, int d2, int d3) {
    if (formatClass != CLASS_CHANNELS) Raise("CImage::CFormat::SetChannelDepths: Wrong type.");
    const int depths[4] = {d0, d1, d2, d3};
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        depth[i] = uint8_t(depths[i]);
        if (depth[i] != 0) count = i + 1;
    }
    channels = uint8_t(count);
    Update();
}

// An unknown preset keeps the current layout and only resizes it.
void CImage::CFormat::Set(int preset, int w, int h) {
    width = uint16_t(w);
    height = uint16_t(h);
    switch (preset) {
    // MakeFormat returns a fresh format with an unset size, which is why width and height are set
    // again after the switch.
    case PRESET_RGB8:
        *this = MakeFormat(MODEL_RGB, 0x08080800, 0x000102FF);
        break;
    case PRESET_RGBA8:
        *this = MakeFormat(MODEL_RGB, 0x08080808, 0x00010203);
        break;
    case PRESET_L8:
        *this = MakeFormat(MODEL_LUMINANCE, 0x08000000, 0x00FFFFFF);
        break;
    case PRESET_LA8:
        *this = MakeFormat(MODEL_LUMINANCE, 0x08080000, 0x0003FFFF);
        break;
    case PRESET_YCBCR8:
        *this = MakeFormat(MODEL_YCBCR, 0x08080800, 0x000102FF);
        break;
    case PRESET_DXT1:
    case PRESET_COMPRESSED5:
    case PRESET_COMPRESSED6:
        formatClass = CLASS_COMPRESSED;
        // Relies on the three compressed presets being consecutive: DXT1 gives 4 channels and the
        // next two give 5 and 6, which Update turns into 4 bits per pixel.
        channels = uint8_t(preset - PRESET_DXT1 + 4);
        model = 0;
        for (int i = 0; i < 4; ++i) {
            depth[i] = 0;
            slot[i] = SLOT_ABSENT;
        }
        break;
    default:
        break;
    }
    width = uint16_t(w);
    height = uint16_t(h);
    Update();
}

// Channel 0 comes from the top byte: slots 0x020100FF give 2, 1, 0 and 0xFF, and depths 0x08080800
// give 8, 8, 8 and 0, so three channels of 24 bits in all.
CImage::CFormat CImage::CFormat::MakeFormat(int m, uint32_t packedDepths, uint32_t packedSlots) {
    CFormat f;
    f.formatClass = CLASS_CHANNELS;
    f.channels = 4; // the setters below recount
    f.SetChannels(m, (packedSlots >> 24) & 0xFF, (packedSlots >> 16) & 0xFF, (packedSlots >> 8) & 0xFF,
                  packedSlots & 0xFF);
    // Saved because the Update inside SetChannels has already cleared slots past its own count,
    // which SetChannelDepths may then raise.
    uint8_t slots[4] = {f.slot[0], f.slot[1], f.slot[2], f.slot[3]};
    f.SetChannelDepths((packedDepths >> 24) & 0xFF, (packedDepths >> 16) & 0xFF, (packedDepths >> 8) & 0xFF,
                       packedDepths & 0xFF);
    // The channel count follows the depths; slots of counted channels keep
    // what was given even when the slot pass counted fewer.
    for (int i = 0; i < f.channels; ++i) f.slot[i] = slots[i];
    f.Update();
    return f;
}

// Width and height are not compared, so layouts match whatever their sizes; formats of any other
// class never compare equal, not even to themselves.
bool CImage::CFormat::operator==(const CFormat& o) const {
    if (formatClass != CLASS_CHANNELS || o.formatClass != CLASS_CHANNELS) return false;
    if (bitsPerPixel != o.bitsPerPixel || model != o.model) return false;
    for (int i = 0; i < 4; ++i)
        if (depth[i] != o.depth[i] || slot[i] != o.slot[i]) return false;
    return true;
}

// Products are in 64 bits, so 65535 × 65535 × 4 cannot overflow before it is compared with
// kMaxImageBytes.
bool CImage::SizeAcceptable(int64_t width, int64_t height, int64_t bytesPerPixel) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return false;
    if (bytesPerPixel < 1 || bytesPerPixel > 64) return false;
    return width * height * bytesPerPixel <= kMaxImageBytes;
}

CImage::CImage() : m_pixels(nullptr) {}

CImage::~CImage() { Free(); }

// A buffer of the same size is kept with its old contents, not cleared; a new size frees and
// reallocates, and a size of 0 leaves no buffer. Always returns true.
bool CImage::Create(const CFormat& format) {
    int32_t oldSize = m_format.size;
    m_format = format;
    m_format.Update();
    if (m_pixels && oldSize == m_format.size) return true;
    Free();
    if (m_format.size > 0) m_pixels = static_cast<uint8_t*>(Alloc(m_format.size, "image", __LINE__));
    return true;
}

// Pixels are copied only when both buffers exist and the size is positive.
bool CImage::Copy(const CImage& other) {
    Create(other.m_format);
    if (m_pixels && other.m_pixels && m_format.size > 0) MemCopy(m_pixels, other.m_pixels, size_t(m_format.size));
    return true;
}

void CImage::Free() {
    if (m_pixels) NVorn::Free(m_pixels);
    m_pixels = nullptr;
}

// Swaps row i with row h - 1 - i through a one-row temporary; the middle row of an odd height
// stays put.
void CImage::FlipVertical() {
    int h = m_format.height;
    int row = m_format.rowBytes;
    if (!m_pixels || h <= 1 || row <= 0) return;
    uint8_t* temp = static_cast<uint8_t*>(Alloc(row, "image", __LINE__));
    for (int i = 0; i < h / 2; ++i) {
        uint8_t* a = m_pixels + int64_t(i) * row;
        uint8_t* b = m_pixels + int64_t(h - 1 - i) * row;
        MemCopy(temp, a, size_t(row));
        MemCopy(a, b, size_t(row));
        MemCopy(b, temp, size_t(row));
    }
    NVorn::Free(temp);
}

// At 24 bits the low three bytes of value are written lowest first; at 32 bits value's bytes are
// copied in host order; any other depth raises.
void CImage::Clear(uint32_t value) {
    int64_t pixels = int64_t(m_format.width) * m_format.height;
    switch (m_format.bitsPerPixel) {
    case 8:
        if (m_pixels) MemSet(m_pixels, int(value & 0xFF), size_t(m_format.size));
        break;
    case 24:
        for (int64_t i = 0; m_pixels && i < pixels; ++i) {
            m_pixels[i * 3 + 0] = uint8_t(value);
            m_pixels[i * 3 + 1] = uint8_t(value >> 8);
            m_pixels[i * 3 + 2] = uint8_t(value >> 16);
        }
        break;
    case 32:
        for (int64_t i = 0; m_pixels && i < pixels; ++i) MemCopy(m_pixels + i * 4, &value, 4);
        break;
    default:
        Raise("NVorn::CImage::Clear() : Unimplemented Color Format");
    }
}

// x and y are not checked against the size, so callers keep them inside the image; depths other
// than 8, 24 and 32 are ignored.
void CImage::SetPixel(int x, int y, uint32_t value) {
    if (!m_pixels) return;
    int64_t index = int64_t(y) * m_format.width + x;
    switch (m_format.bitsPerPixel) {
    case 8:
        m_pixels[index] = uint8_t(value);
        break;
    case 24:
        m_pixels[index * 3 + 0] = uint8_t(value);
        m_pixels[index * 3 + 1] = uint8_t(value >> 8);
        m_pixels[index * 3 + 2] = uint8_t(value >> 16);
        break;
    case 32:
        MemCopy(m_pixels + index * 4, &value, 4);
        break;
    default:
        break;
    }
}

// Alpha is byte 3 of a 32-bit pixel; other depths, or no buffer, give 0.
uint8_t CImage::GetAlpha(int x, int y) const {
    if (!m_pixels || m_format.bitsPerPixel != 32) return 0;
    return m_pixels[(int64_t(y) * m_format.width + x) * 4 + 3];
}

namespace {
// A name for log lines: the file name when the stream is a file.
const char* StreamName(CStream& stream) {
    CFileReader* file = dynamic_cast<CFileReader*>(&stream);
    if (file && !file->GetFileName().IsEmpty()) return file->GetFileName().CStr();
    return "(stream)";
}
} // namespace

bool CImage::Load(CStream& stream) {
    // The reader is chosen by the stream's MIME type, not by the bytes.
    CImageFormat* format = FindImageFormat(stream.m_mime);
    if (!format) {
        LogProblem(NVorn::ESeverity::Error, StreamName(stream), 0, 0, "[IMAGE] Unable to load '%s': no image format reads type '%s'\n", StreamName(stream),
             stream.m_mime.GetText().CStr());
        return false;
    }
    try {
        if (format->Read(stream, *this)) return true;
        LogProblem(NVorn::ESeverity::Error, StreamName(stream), 0, 0, "[IMAGE] Unable to load '%s': not a readable %s file\n", StreamName(stream),
             stream.m_mime.GetText().CStr());
    } catch (const CError& e) {
        LogProblem(NVorn::ESeverity::Error, StreamName(stream), 0, 0, "[IMAGE] Unable to load '%s': %s\n", StreamName(stream), e.Text());
    }
    return false;
}

bool CImage::Load(const char* fileName) {
    CFileReader file;
    // CFileReader::Open has already reported every failure except a missing file.
    if (!file.Open(fileName)) {
        // Said by the caller, which knows what the image was for.
        LogF("[IMAGE] Unable to open '%s'\n", fileName ? fileName : "(null)");
        return false;
    }
    return Load(file);
}

} // namespace NVorn
