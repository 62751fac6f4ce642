// The WAV and OGG Vorbis decoders: every WAV layout decodes to the signal it
// was written from, seeks land on the frame asked for, damaged headers fail
// cleanly, and the Vorbis glue (callbacks, seeking, channel mapping) agrees
// with decoding from the start.
#include "support/sound_files.h"

#include "sound/sounddecoder.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace NVorn;
using SoundFiles::Signal;

namespace {

// Channel c carries its own tone, so a channel mix-up shows.
Signal Tones(int rate) {
    // Channel c is at 300 + 170·c Hz (300, 470, 640 Hz), and amplitude 0.6 keeps every sample well
    // inside full scale.
    return [rate](long f, int c) { return 0.6 * std::sin(2.0 * M_PI * (300.0 + 170.0 * c) * double(f) / rate); };
}

// Decodes everything (in odd-sized reads, to cross block edges).
std::vector<float> DecodeAll(CSoundDecoder* d) {
    std::vector<float> out;
    // Room for 777 frames of two floats: Read always hands back interleaved stereo, whatever the
    // source's channel count.
    std::vector<float> buf(2 * 777);
    for (;;) {
        int got = d->Read(buf.data(), 777);
        // A result of zero or below ends the loop, so an error partway through just shortens the
        // output.
        if (got <= 0) break;
        // Only the 2 * got floats that Read filled are kept.
        out.insert(out.end(), buf.begin(), buf.begin() + 2 * got);
    }
    return out;
}

// A decoder on a memory copy of bytes (kept alive by the caller).
CSoundDecoder* OpenBytes(const std::vector<unsigned char>& bytes, String* error) {
    // An empty vector's data() may be null, so a static byte gives the reader a real address with
    // size 0, and the empty case reaches the decoder's own length check instead of failing
    // earlier.
    static const unsigned char none = 0;
    const unsigned char* data = bytes.empty() ? &none : bytes.data();
    return OpenSoundDecoder(VORN_NEW(CMemoryReader, data, int(bytes.size())), error);
}

// One WAV layout to write: format tag 1 is integer PCM and 3 is IEEE float, as in the WAV format,
// plus bit depth, channel count and the largest absolute error allowed after decoding.
struct LayoutCase {
    const char* name;
    int format, bits, channels;
    double tolerance;
};

} // namespace

TEST(SoundDecoderWav, EveryLayoutDecodesToItsSignal) {
    const LayoutCase cases[] = {
        {"pcm8 mono", 1, 8, 1, 1.0 / 100},     {"pcm16 stereo", 1, 16, 2, 1.0 / 30000},
        {"pcm24 stereo", 1, 24, 2, 1e-6},      {"pcm32 mono", 1, 32, 1, 1e-6},
        {"float32 stereo", 3, 32, 2, 1e-7},    {"float64 mono", 3, 64, 1, 1e-7},
        {"pcm16 three channels", 1, 16, 3, 1.0 / 30000},
    };
    const int rate = 22050;
    // 3001 is not a multiple of 777 (4 * 777 = 3108), so the last Read returns a short block of
    // 3001 - 3 * 777 = 670 frames.
    const long frames = 3001;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        SoundFiles::WavLayout layout;
        layout.format = c.format;
        layout.bits = c.bits;
        layout.channels = c.channels;
        layout.rate = rate;
        std::vector<unsigned char> bytes = SoundFiles::MakeWav(layout, frames, Tones(rate));
        String error;
        CSoundDecoder* d = OpenBytes(bytes, &error);
        ASSERT_NE(d, nullptr) << error.CStr();
        EXPECT_EQ(d->GetRate(), rate);
        EXPECT_EQ(d->GetLength(), frames);
        std::vector<float> pcm = DecodeAll(d);
        // Output is stereo for every layout, so 3001 frames give 6002 floats.
        ASSERT_EQ(pcm.size(), size_t(2 * frames));
        double worst = 0;
        for (long f = 0; f < frames; ++f) {
            // Mono feeds both sides; more channels keep the first two.
            double left = Tones(rate)(f, 0), right = Tones(rate)(f, c.channels > 1 ? 1 : 0);
            worst = std::max(worst, std::fabs(pcm[2 * f] - left));
            worst = std::max(worst, std::fabs(pcm[2 * f + 1] - right));
        }
        EXPECT_LE(worst, c.tolerance);
        // VORN_DELETE pairs with the VORN_NEW allocation inside the decoder open.
        VORN_DELETE(d);
    }
}

TEST(SoundDecoderWav, SeekLandsOnTheFrame) {
    SoundFiles::WavLayout layout;
    std::vector<unsigned char> bytes = SoundFiles::MakeWav(layout, 5000, Tones(44100));
    String error;
    CSoundDecoder* d = OpenBytes(bytes, &error);
    ASSERT_NE(d, nullptr);
    // The reference decoded from the start; later reads are compared with EXPECT_EQ, so seeking
    // must give bit-identical floats.
    std::vector<float> all = DecodeAll(d);
    // Covers the first frame, its neighbour, both sides of 1024, and 4999, the last frame.
    for (long at : {0L, 1L, 1023L, 1024L, 4321L, 4999L}) {
        ASSERT_TRUE(d->Seek(at));
        float buf[2 * 8];
        int got = d->Read(buf, 8);
        // Near the end the read is short: at 4999 only one frame is left, and min(8, 1) = 1.
        ASSERT_EQ(got, std::min(8L, 5000 - at)) << at;
        for (int i = 0; i < 2 * got; ++i) EXPECT_EQ(buf[i], all[2 * at + i]) << at;
    }
    // At or past the end there is nothing left, and the decoder recovers.
    EXPECT_TRUE(d->Seek(5000));
    float buf[4];
    EXPECT_EQ(d->Read(buf, 2), 0);
    EXPECT_TRUE(d->Seek(99999));
    EXPECT_EQ(d->Read(buf, 2), 0);
    // A negative seek still succeeds and lands on frame 0, as the next two lines check.
    EXPECT_TRUE(d->Seek(-5));
    EXPECT_EQ(d->Read(buf, 2), 2);
    EXPECT_EQ(buf[0], all[0]);
    VORN_DELETE(d);
}

TEST(SoundDecoderWav, HeadersOfRealFilesAreWalked) {
    SoundFiles::WavLayout layout;
    layout.channels = 1;
    std::vector<unsigned char> plain = SoundFiles::MakeWav(layout, 100, Tones(44100));
    // A LIST chunk of odd size (with its pad byte) before "fmt ", and the
    // RIFF and data sizes left at 0xFFFFFFFF as streaming recorders do.
    const unsigned char list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < plain.size(); ++i) {
        // Inserts the 12-byte LIST chunk right after the RIFF header ("RIFF", size, "WAVE"), so
        // "fmt " no longer sits at byte 12.
        if (i == 12) bytes.insert(bytes.end(), list, list + sizeof list);
        bytes.push_back(plain[i]);
    }
    // Bytes 4 to 7 are the RIFF size field.
    memset(&bytes[4], 0xFF, 4);
    // The data chunk's size field sits after the RIFF header (12), the LIST chunk (12), the fmt
    // chunk's 8-byte header and 16-byte body (24), and the "data" tag (4): byte 52.
    size_t dataSize = 12 + sizeof list + 24 + 4;
    memset(&bytes[dataSize], 0xFF, 4);
    String error;
    CSoundDecoder* d = OpenBytes(bytes, &error);
    ASSERT_NE(d, nullptr) << error.CStr();
    // Length is 100 despite the 0xFFFFFFFF data size, so it comes from the bytes actually present.
    EXPECT_EQ(d->GetLength(), 100);
    std::vector<float> pcm = DecodeAll(d);
    ASSERT_EQ(pcm.size(), 200u);
    // Frame 37's left sample must match the tone quantised to 16 bits and scaled by 1/32768.
    EXPECT_FLOAT_EQ(pcm[2 * 37], SoundFiles::Quantise16(Tones(44100)(37, 0)) / 32768.0f);
    VORN_DELETE(d);
}

TEST(SoundDecoderWav, DamagedFilesFailCleanly) {
    SoundFiles::WavLayout layout;
    std::vector<unsigned char> good = SoundFiles::MakeWav(layout, 64, Tones(44100));
    // Copies the good file and overwrites bytes from offset at. The offsets follow the plain
    // header: 8 is the WAVE tag, 16 the fmt size, 20 the format tag, 22 channels, 24 rate and 34
    // bits per sample.
    auto patched = [&](size_t at, std::vector<unsigned char> with) {
        std::vector<unsigned char> b = good;
        for (size_t i = 0; i < with.size(); ++i) b[at + i] = with[i];
        return b;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "file too short"},
        {"riff header only", std::vector<unsigned char>(good.begin(), good.begin() + 12), "no format chunk"},
        {"no data chunk", std::vector<unsigned char>(good.begin(), good.begin() + 36), "no data chunk"},
        {"not WAVE", patched(8, {'A', 'V', 'I', ' '}), "not a RIFF WAVE file"},
        {"zero channels", patched(22, {0, 0}), "bad channel count"},
        {"zero rate", patched(24, {0, 0, 0, 0}), "bad sample rate"},
        {"12-bit samples", patched(34, {12, 0}), "unsupported sample size"},
        {"ADPCM", patched(20, {2, 0}), "compressed WAV data is not supported"},
        {"format chunk too short", patched(16, {8, 0, 0, 0}), "format chunk too short"},
        {"garbage", std::vector<unsigned char>(100, 0x5A), "neither WAV nor OGG Vorbis data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String error;
        CSoundDecoder* d = OpenBytes(c.bytes, &error);
        // Every case must give null and exactly its message. The delete still runs, so a decoder
        // opened by mistake is freed when the EXPECT fails.
        EXPECT_EQ(d, nullptr);
        EXPECT_STREQ(error.CStr(), c.error);
        VORN_DELETE(d);
    }
}

TEST(SoundDecoderWav, FileCutShortEndsWhereTheDataDoes) {
    SoundFiles::WavLayout layout;
    std::vector<unsigned char> bytes = SoundFiles::MakeWav(layout, 1000, Tones(44100));
    // Cut mid-frame: the header still claims 1000 frames.
    bytes.resize(44 + 4 * 600 + 3);
    String error;
    CSoundDecoder* d = OpenBytes(bytes, &error);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetLength(), 600);
    EXPECT_EQ(DecodeAll(d).size(), 1200u);
    VORN_DELETE(d);
}

TEST(SoundDecoder, FilesAreRecognisedByContentNotName) {
    SoundFiles::WavLayout layout;
    std::string misnamed = SoundFiles::TempPath("wav_named.ogg");
    // WAV bytes under an .ogg name, so the format has to be taken from the content.
    ASSERT_TRUE(SoundFiles::WriteFile(misnamed, SoundFiles::MakeWav(layout, 10, Tones(44100))));
    String error;
    CSoundDecoder* d = OpenSoundFile(misnamed.c_str(), &error);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->GetFormatName(), "WAV");
    VORN_DELETE(d);
    EXPECT_EQ(OpenSoundFile(SoundFiles::TempPath("missing.ogg").c_str(), &error), nullptr);
    EXPECT_STREQ(error.CStr(), "cannot open the file");
    // A null path returns null too; its message is not checked.
    EXPECT_EQ(OpenSoundFile(nullptr, &error), nullptr);
    // Reached only if no ASSERT above failed, so a failure can leave the temp file behind.
    remove(misnamed.c_str());
}

#ifdef HAVE_REFLIBS
// Writes both OGG files once for the whole suite; every test reads them and TearDownTestSuite
// removes them.
class SoundDecoderVorbis : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_path = SoundFiles::TempPath("tones.ogg");
        ASSERT_TRUE(SoundFiles::WriteOgg(s_path, 44100, 2, kFrames, Tones(44100)));
        s_monoPath = SoundFiles::TempPath("mono.ogg");
        // Mono at 32000 Hz, 16000 frames long (half a second).
        ASSERT_TRUE(SoundFiles::WriteOgg(s_monoPath, 32000, 1, 16000, Tones(32000)));
    }
    static void TearDownTestSuite() {
        remove(s_path.c_str());
        remove(s_monoPath.c_str());
    }
    static constexpr long kFrames = 44100;
    static std::string s_path, s_monoPath;
};
std::string SoundDecoderVorbis::s_path, SoundDecoderVorbis::s_monoPath;

TEST_F(SoundDecoderVorbis, DecodesTheEncodedSignal) {
    String error;
    CSoundDecoder* d = OpenSoundFile(s_path.c_str(), &error);
    ASSERT_NE(d, nullptr) << error.CStr();
    EXPECT_STREQ(d->GetFormatName(), "OGG Vorbis");
    EXPECT_EQ(d->GetRate(), 44100);
    EXPECT_EQ(d->GetLength(), kFrames);
    std::vector<float> pcm = DecodeAll(d);
    ASSERT_EQ(pcm.size(), size_t(2 * kFrames));
    // Lossy, but a pure tone comes back close: RMS error per channel.
    double err[2] = {0, 0};
    // Sums the squared error per channel over all frames, and the next lines take the root mean.
    for (long f = 0; f < kFrames; ++f)
        for (int c = 0; c < 2; ++c) err[c] += std::pow(pcm[2 * f + c] - Tones(44100)(f, c), 2);
    EXPECT_LT(std::sqrt(err[0] / kFrames), 0.01);
    EXPECT_LT(std::sqrt(err[1] / kFrames), 0.01);
    VORN_DELETE(d);
}

TEST_F(SoundDecoderVorbis, SeekMatchesDecodingFromTheStart) {
    String error;
    CSoundDecoder* d = OpenSoundFile(s_path.c_str(), &error);
    ASSERT_NE(d, nullptr);
    std::vector<float> all = DecodeAll(d);
    // kFrames - 10 leaves only 10 frames, so that read comes back short.
    for (long at : {0L, 1L, 4095L, 20000L, 33333L, kFrames - 10}) {
        ASSERT_TRUE(d->Seek(at)) << at;
        float buf[2 * 300];
        int got = d->Read(buf, 300);
        ASSERT_EQ(got, std::min(300L, kFrames - at)) << at;
        double worst = 0;
        for (int i = 0; i < 2 * got; ++i) worst = std::max(worst, double(std::fabs(buf[i] - all[2 * at + i])));
        // Allows a difference of up to 1e-4 rather than requiring bit-identical output.
        EXPECT_LT(worst, 1e-4) << at;
    }
    ASSERT_TRUE(d->Seek(kFrames + 100));
    float buf[4];
    EXPECT_EQ(d->Read(buf, 2), 0);
    // After a read past the end, seeking back to frame 10 must give data again.
    ASSERT_TRUE(d->Seek(10));
    EXPECT_EQ(d->Read(buf, 2), 2);
    VORN_DELETE(d);
}

TEST_F(SoundDecoderVorbis, MonoFeedsBothSides) {
    String error;
    CSoundDecoder* d = OpenSoundFile(s_monoPath.c_str(), &error);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetRate(), 32000);
    std::vector<float> pcm = DecodeAll(d);
    // 16000 mono frames come out as 32000 floats.
    ASSERT_EQ(pcm.size(), 32000u);
    // Mono is copied to both sides exactly, so the two floats of each frame are equal.
    for (size_t i = 0; i < pcm.size(); i += 2) ASSERT_EQ(pcm[i], pcm[i + 1]);
    VORN_DELETE(d);
}

TEST_F(SoundDecoderVorbis, DamagedStreamsNeverCrash) {
    // Noise needs many pages, so there is audio to cut into.
    std::string path = SoundFiles::TempPath("noise.ogg");
    // Noise built by integer arithmetic on frame and channel: 16 bits of the product are mapped to
    // [-1, 1) and scaled to ±0.4. The same frame and channel always give the same value.
    auto noise = [](long f, int c) { return 0.4 * (double((uint32_t(f * 2654435761u + c * 40503u) >> 8) & 0xFFFF) / 32768.0 - 1.0); };
    ASSERT_TRUE(SoundFiles::WriteOgg(path, 44100, 2, kFrames, noise));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Reads up to 4 MiB, then shrinks the vector to the count fread returned.
    std::vector<unsigned char> bytes(1 << 22);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    remove(path.c_str());
    // Cut in the middle of the middle audio page (granule position > 0):
    // opens, and decodes a part without reading past the data.
    std::vector<size_t> audioPages;
    // Scans for the "OggS" page signature. The 8-byte granule position sits at offset 6 of the
    // page header, and the i + 14 bound keeps that read inside the buffer.
    for (size_t i = 0; i + 14 <= bytes.size(); ++i) {
        if (memcmp(&bytes[i], "OggS", 4) != 0) continue;
        int64_t granule;
        memcpy(&granule, &bytes[i + 6], 8);
        // Header pages carry granule 0, and pages with no finished packet carry -1; only pages
        // with a positive granule are counted as audio.
        if (granule > 0) audioPages.push_back(i);
    }
    ASSERT_GE(audioPages.size(), 3u);
    // 100 bytes into the middle audio page, so the file ends inside a page.
    size_t cut = audioPages[audioPages.size() / 2] + 100;
    std::vector<unsigned char> half(bytes.begin(), bytes.begin() + long(cut));
    String error;
    CSoundDecoder* d = OpenBytes(half, &error);
    ASSERT_NE(d, nullptr) << error.CStr();
    size_t decoded = DecodeAll(d).size() / 2;
    EXPECT_GT(decoded, 0u);
    // Some audio, but not all of it.
    EXPECT_LT(decoded, size_t(kFrames));
    VORN_DELETE(d);
    // Headers cut off: refused.
    std::vector<unsigned char> stub(bytes.begin(), bytes.begin() + 200);
    EXPECT_EQ(OpenBytes(stub, &error), nullptr);
    EXPECT_STREQ(error.CStr(), "not a readable OGG Vorbis stream");
    // Flipped bytes in the audio pages: decoding goes on or stops, never crashes.
    std::vector<unsigned char> noisy = bytes;
    // Flips one byte in every 797 from offset 5000 onward. The test only requires that open,
    // decode and seek come back.
    for (size_t i = 5000; i < noisy.size(); i += 797) noisy[i] ^= 0x5A;
    d = OpenBytes(noisy, &error);
    // The damaged stream may be refused at open, and either result passes.
    if (d) {
        DecodeAll(d);
        d->Seek(kFrames / 2);
        DecodeAll(d);
        VORN_DELETE(d);
    }
}
#endif
