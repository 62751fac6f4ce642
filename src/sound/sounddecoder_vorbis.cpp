// sounddecoder_vorbis.cpp - streaming OGG Vorbis decoder on vorbisfile, reading
// through a Vorn stream (the callbacks below). Seeks are sample-exact
// (ov_pcm_seek), so a seek lands on the frame asked for.
// Depends on: sounddecoder.h, vorbisfile, Vorn streams and tracked memory.
#include "sound/sounddecoder.h"

#include <vorn/base/memorymanager.h>

#include <vorbis/vorbisfile.h>

#include <cstdio>

using namespace NVorn;

namespace {

const int kMaxRate = 768000;
// Holes (lost pages) are skipped; this many in a row count as an error.
const int kMaxHolesInRow = 64;

size_t ReadCallback(void* ptr, size_t size, size_t count, void* source) {
    if (size == 0 || count == 0) return 0;
    size_t bytes = size * count;
    if (bytes > 0x40000000) bytes = 0x40000000;
    int got = static_cast<CStream*>(source)->Read(ptr, int(bytes));
    return got > 0 ? size_t(got) / size : 0;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    CStream* stream = static_cast<CStream*>(source);
    int64_t size = stream->GetSize();
    int64_t base = whence == SEEK_CUR ? stream->GetPosition() : whence == SEEK_END ? size : 0;
    if (base < 0) return -1;
    int64_t target = base + offset;
    if (target < 0 || target > 0x7FFFFFFF || (size >= 0 && target > size)) return -1;
    stream->Seek(int(target), 0);
    return stream->GetPosition() == target ? 0 : -1;
}

long TellCallback(void* source) { return static_cast<CStream*>(source)->GetPosition(); }

class CVorbisDecoder : public CSoundDecoder {
public:
    explicit CVorbisDecoder(CStream* stream) : m_stream(stream) {}
    ~CVorbisDecoder() override {
        if (m_open) ov_clear(&m_file);
        VORN_DELETE(m_stream);
    }
    const char* GetFormatName() const override { return "OGG Vorbis"; }

    // Opens the Vorbis headers; false with the reason in error.
    bool Open(String* error) {
        ov_callbacks callbacks = {ReadCallback, m_stream->CanSeek() ? SeekCallback : nullptr, nullptr,
                                  m_stream->CanSeek() ? TellCallback : nullptr};
        // On failure vorbisfile clears itself and leaves the stream to us.
        if (ov_open_callbacks(m_stream, &m_file, nullptr, 0, callbacks) != 0) {
            if (error) *error = "not a readable OGG Vorbis stream";
            return false;
        }
        m_open = true;
        vorbis_info* info = ov_info(&m_file, -1);
        if (!info || info->channels < 1 || info->rate < 1000 || info->rate > kMaxRate) {
            if (error) *error = "bad Vorbis stream parameters";
            return false;
        }
        m_rate = int(info->rate);
        ogg_int64_t total = ov_seekable(&m_file) ? ov_pcm_total(&m_file, -1) : OV_EINVAL;
        m_length = total >= 0 ? int64_t(total) : -1;
        return true;
    }

    int Read(float* out, int frames) override {
        if (m_atEnd) return 0;
        int done = 0;
        int holes = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int link = -1;
            long got = ov_read_float(&m_file, &pcm, frames - done, &link);
            if (got == OV_HOLE) {
                if (++holes > kMaxHolesInRow) return done > 0 ? done : -1;
                continue;
            }
            if (got < 0) return done > 0 ? done : -1;
            if (got == 0) break;
            // Chained files may change the channel count between links.
            vorbis_info* info = ov_info(&m_file, link);
            int channels = info ? info->channels : 1;
            const float* left = pcm[0];
            const float* right = channels > 1 ? pcm[1] : pcm[0];
            float* dst = out + 2 * done;
            for (long i = 0; i < got; ++i) {
                dst[2 * i] = left[i];
                dst[2 * i + 1] = right[i];
            }
            done += int(got);
            holes = 0;
        }
        return done;
    }

    bool Seek(int64_t frame) override {
        if (frame < 0) frame = 0;
        // At the end itself there is nothing to decode; vorbisfile need not go there.
        if (m_length >= 0 && frame >= m_length) {
            m_atEnd = true;
            return true;
        }
        m_atEnd = false;
        if (!ov_seekable(&m_file)) return false;
        return ov_pcm_seek(&m_file, frame) == 0;
    }

private:
    CStream* m_stream;
    OggVorbis_File m_file;
    bool m_open = false;
    bool m_atEnd = false;
};

} // namespace

CSoundDecoder* OpenVorbisDecoder(CStream* stream, String* error) {
    CVorbisDecoder* decoder = VORN_NEW(CVorbisDecoder, stream);
    if (!decoder->Open(error)) {
        VORN_DELETE(decoder);
        return nullptr;
    }
    return decoder;
}
