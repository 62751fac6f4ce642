// sounddecoder_wav.cpp - streaming WAV (RIFF) decoder: integer PCM of 8, 16,
// 24 or 32 bits and IEEE float of 32 or 64 bits, plain or in the extensible
// format. Reads the data chunk a block at a time through a Vorn stream.
// Depends on: sounddecoder.h, Vorn streams and tracked memory.
#include "sound/sounddecoder.h"

#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

#include <cmath>
#include <cstring>

using namespace NVorn;

namespace {

const int kFormatPcm = 1;
const int kFormatFloat = 3;
const int kFormatExtensible = 0xFFFE;
const int kMaxChannels = 64;
const int kMinRate = 1000;
const int kMaxRate = 768000;
// Frames converted per pass; the raw buffer holds one pass.
const int kBlockFrames = 1024;

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

class CWavDecoder : public CSoundDecoder {
public:
    CWavDecoder(CStream* stream, int format, int channels, int bits, int frameBytes, int rate, int64_t dataOffset,
                int64_t frames)
        : m_stream(stream), m_format(format), m_channels(channels), m_bytes(bits / 8), m_frameBytes(frameBytes),
          m_dataOffset(dataOffset) {
        m_rate = rate;
        m_length = frames;
        m_raw = VORN_ALLOC_ARRAY(uint8_t, kBlockFrames * frameBytes);
    }
    ~CWavDecoder() override {
        VORN_FREE(m_raw);
        VORN_DELETE(m_stream);
    }
    const char* GetFormatName() const override { return "WAV"; }

    int Read(float* out, int frames) override {
        int done = 0;
        while (done < frames && m_position < m_length) {
            int64_t want = frames - done;
            if (want > kBlockFrames) want = kBlockFrames;
            if (want > m_length - m_position) want = m_length - m_position;
            int bytes = m_stream->Read(m_raw, int(want) * m_frameBytes);
            int got = bytes / m_frameBytes;
            if (got <= 0) {
                // The file ends before its header said: that is the end.
                m_length = m_position;
                break;
            }
            Convert(m_raw, got, out + 2 * done);
            done += got;
            m_position += got;
        }
        return done;
    }

    bool Seek(int64_t frame) override {
        if (frame < 0) frame = 0;
        if (frame > m_length) frame = m_length;
        int64_t at = m_dataOffset + frame * m_frameBytes;
        if (at > 0x7FFFFFFF) return false;
        m_stream->Seek(int(at), 0);
        if (m_stream->GetPosition() != at) return false;
        m_position = frame;
        return true;
    }

private:
    // One channel's value at p as -1..1; non-finite floats become silence.
    float Value(const uint8_t* p) const {
        if (m_format == kFormatFloat) {
            double v;
            if (m_bytes == 4) {
                float f;
                memcpy(&f, p, 4);
                v = f;
            } else {
                memcpy(&v, p, 8);
            }
            return std::isfinite(v) ? float(v) : 0.0f;
        }
        switch (m_bytes) {
        case 1: return (int(p[0]) - 128) * (1.0f / 128.0f);
        case 2: return int16_t(U16(p)) * (1.0f / 32768.0f);
        case 3: return float(int32_t(uint32_t(p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24)) >> 8) * (1.0f / 8388608.0f);
        default: return float(double(int32_t(U32(p))) * (1.0 / 2147483648.0));
        }
    }

    void Convert(const uint8_t* raw, int frames, float* out) const {
        int right = m_channels > 1 ? m_bytes : 0;
        for (int i = 0; i < frames; ++i) {
            const uint8_t* f = raw + i * m_frameBytes;
            out[2 * i] = Value(f);
            out[2 * i + 1] = Value(f + right);
        }
    }

    CStream* m_stream;
    int m_format;
    int m_channels;
    int m_bytes;
    int m_frameBytes;
    int64_t m_dataOffset;
    int64_t m_position = 0;
    uint8_t* m_raw = nullptr;
};

// Fails the open: the stream goes with it.
CSoundDecoder* Fail(CStream* stream, String* error, const char* why) {
    if (error) *error = why;
    VORN_DELETE(stream);
    return nullptr;
}

} // namespace

CSoundDecoder* OpenWavDecoder(CStream* stream, String* error) {
    uint8_t head[12];
    if (stream->Read(head, 12) != 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
        return Fail(stream, error, "not a RIFF WAVE file");
    int64_t fileSize = stream->GetSize();
    int64_t at = 12;
    bool haveFormat = false;
    int format = 0, channels = 0, rate = 0, blockAlign = 0, bits = 0;
    int64_t dataOffset = -1, dataSize = 0;
    // Walk the chunks: "fmt " and "data" may come in either order, and
    // unknown chunks (lists, cues, padding) are skipped by their size.
    while (!(haveFormat && dataOffset >= 0)) {
        uint8_t chunk[8];
        if (at > 0x7FFFFFFF - 8) break; // streams address 2 GiB
        stream->Seek(int(at), 0);
        if (stream->GetPosition() != at || stream->Read(chunk, 8) != 8) break;
        int64_t size = U32(chunk + 4);
        int64_t body = at + 8;
        if (memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            uint8_t fmt[40];
            memset(fmt, 0, sizeof fmt);
            if (size < 16) return Fail(stream, error, "format chunk too short");
            int want = size < 40 ? int(size) : 40;
            if (stream->Read(fmt, want) != want) return Fail(stream, error, "format chunk cut short");
            format = U16(fmt);
            channels = U16(fmt + 2);
            rate = int(U32(fmt + 4) > 0x7FFFFFFF ? 0x7FFFFFFF : U32(fmt + 4));
            blockAlign = U16(fmt + 12);
            bits = U16(fmt + 14);
            if (format == kFormatExtensible) {
                // The real format is the first two bytes of the sub-format GUID.
                if (size < 40) return Fail(stream, error, "extensible format chunk too short");
                format = U16(fmt + 24);
            }
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0 && dataOffset < 0) {
            dataOffset = body;
            dataSize = size;
        }
        // Chunks are padded to even sizes.
        at = body + size + (size & 1);
        if (fileSize >= 0 && at >= fileSize) break;
    }
    if (!haveFormat) return Fail(stream, error, "no format chunk");
    if (dataOffset < 0) return Fail(stream, error, "no data chunk");
    if (format != kFormatPcm && format != kFormatFloat) return Fail(stream, error, "compressed WAV data is not supported");
    bool bitsOk = format == kFormatPcm ? (bits == 8 || bits == 16 || bits == 24 || bits == 32) : (bits == 32 || bits == 64);
    if (!bitsOk) return Fail(stream, error, "unsupported sample size");
    if (channels < 1 || channels > kMaxChannels) return Fail(stream, error, "bad channel count");
    if (rate < kMinRate || rate > kMaxRate) return Fail(stream, error, "bad sample rate");
    int frameBytes = channels * (bits / 8);
    if (blockAlign > frameBytes) frameBytes = blockAlign;
    // A data size beyond the end of the file (streamed recorders write
    // 0xFFFFFFFF) means "up to the end".
    if (fileSize >= 0 && dataOffset + dataSize > fileSize) dataSize = fileSize - dataOffset;
    if (dataSize < 0) dataSize = 0;
    int64_t frames = dataSize / frameBytes;
    stream->Seek(int(dataOffset), 0);
    if (stream->GetPosition() != dataOffset) return Fail(stream, error, "data chunk out of reach");
    return VORN_NEW(CWavDecoder, stream, format, channels, bits, frameBytes, rate, dataOffset, frames);
}
