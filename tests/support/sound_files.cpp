// sound_files.cpp - writing the test WAV and OGG files (see sound_files.h).
#include "sound_files.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <unistd.h>

#ifdef HAVE_REFLIBS
#include <vorbis/vorbisenc.h>
#endif

namespace SoundFiles {

Signal Sine(double hz, int rate, double amplitude) {
    // The channel is ignored, so every channel gets the same wave; 441 Hz at 44100 repeats every
    // 100 frames and peaks at frame 25.
    return [=](long frame, int) { return amplitude * std::sin(2.0 * M_PI * hz * double(frame) / rate); };
}

int Quantise16(double v) {
    // Scales by 32768 and clamps, so 1.0 becomes 32767 and -1.0 becomes -32768.
    long s = std::lround(v * 32768.0);
    return int(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
}

namespace {
void Put(std::vector<unsigned char>& b, uint64_t v, int bytes) {
    // Writes the low bytes of v least significant first, since RIFF fields are little-endian;
    // negative values therefore go out in two's complement.
    for (int i = 0; i < bytes; ++i) b.push_back((unsigned char)(v >> (8 * i)));
}
void Tag(std::vector<unsigned char>& b, const char* t) { b.insert(b.end(), t, t + 4); }
} // namespace

std::vector<unsigned char> MakeWav(const WavLayout& l, long frames, const Signal& signal) {
    int bytes = l.bits / 8;
    std::vector<unsigned char> data;
    for (long f = 0; f < frames; ++f) {
        for (int c = 0; c < l.channels; ++c) {
            double v = signal(f, c);
            // Format 3 is WAV's IEEE float tag: 32 bits store floats, and any other width stores
            // doubles.
            if (l.format == 3 && l.bits == 32) {
                float x = float(v);
                uint32_t u;
                memcpy(&u, &x, 4);
                Put(data, u, 4);
            } else if (l.format == 3) {
                uint64_t u;
                memcpy(&u, &v, 8);
                Put(data, u, 8);
            } else if (bytes == 1) {
                // 8-bit WAV samples are unsigned around 128, so 0.0 becomes 128, and the result is
                // clamped to 0-255.
                long s = std::lround(v * 128.0) + 128;
                Put(data, uint64_t(s < 0 ? 0 : s > 255 ? 255 : s), 1);
            } else if (bytes == 2) {
                Put(data, uint64_t(int64_t(Quantise16(v))), 2);
            } else {
                double scale = bytes == 3 ? 8388608.0 : 2147483648.0;
                int64_t s = std::llround(v * scale);
                // Only the top is clamped, so 1.0 at 24 bits becomes 8388607.
                if (s >= int64_t(scale)) s = int64_t(scale) - 1;
                Put(data, uint64_t(s), bytes);
            }
        }
    }
    std::vector<unsigned char> b;
    Tag(b, "RIFF");
    // The RIFF size counts "WAVE" (4), the fmt chunk header and body (8 + 16), the data header
    // (8), the data and any pad byte; 100 stereo 16-bit frames give 400 data bytes and a size of
    // 436.
    Put(b, 4 + 8 + 16 + 8 + data.size() + (data.size() & 1), 4);
    Tag(b, "WAVE");
    Tag(b, "fmt ");
    Put(b, 16, 4);
    Put(b, uint64_t(l.format), 2);
    Put(b, uint64_t(l.channels), 2);
    Put(b, uint64_t(l.rate), 4);
    Put(b, uint64_t(l.rate) * l.channels * bytes, 4);
    Put(b, uint64_t(l.channels * bytes), 2);
    Put(b, uint64_t(l.bits), 2);
    Tag(b, "data");
    Put(b, data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
    // RIFF chunks must have even length, so an odd data size, such as 3 mono 8-bit frames, gets
    // one zero byte.
    if (data.size() & 1) b.push_back(0);
    return b;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, since buffered data may fail to reach the file only when it is
    // closed.
    return fclose(f) == 0 && ok;
}

bool WriteOgg(const std::string& path, int rate, int channels, long frames, const Signal& signal, float quality) {
#ifdef HAVE_REFLIBS
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        fclose(out);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 12345);
    ogg_packet header, comments, codes;
    // The three header packets are flushed onto their own pages before any audio, as Vorbis
    // streams require.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codes);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codes);
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) {
        fwrite(page.header, 1, size_t(page.header_len), out);
        fwrite(page.body, 1, size_t(page.body_len), out);
    }
    const long chunk = 1024;
    bool eos = false;
    bool ended = false;
    for (long at = 0; !eos;) {
        // Feeds at most 1024 frames per pass: 2500 frames go as 1024, 1024 and 452, then a pass
        // with n of 0 marks the end of input.
        long n = frames - at < chunk ? frames - at : chunk;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = float(signal(at + i, c));
            vorbis_analysis_wrote(&vd, int(n));
            at += n;
        } else if (!ended) {
            vorbis_analysis_wrote(&vd, 0);
            ended = true;
        } else {
            // Reached only if the end of input was already marked and no end-of-stream page came
            // out in that pass.
            break; // everything was flushed
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // Stops taking pages once the end-of-stream page is written, which also ends the
                // outer loop.
                while (!eos && ogg_stream_pageout(&os, &page) != 0) {
                    fwrite(page.header, 1, size_t(page.header_len), out);
                    fwrite(page.body, 1, size_t(page.body_len), out);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return fclose(out) == 0;
#else
    (void)path; (void)rate; (void)channels; (void)frames; (void)signal; (void)quality;
    // Without the Vorbis libraries no file is written.
    return false;
#endif
}

std::string TempPath(const std::string& name) {
    const char* tmp = getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    if (dir.back() != '/') dir += '/';
    // The process id keeps test processes running at the same time apart: TMPDIR /var/tmp, pid 812
    // and name a.wav give /var/tmp/tidewater_812_a.wav.
    return dir + "tidewater_" + std::to_string(getpid()) + "_" + name;
}

} // namespace SoundFiles
