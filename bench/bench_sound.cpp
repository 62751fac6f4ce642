// Sound module throughput, each beside the well-known library doing the same
// job in the same run:
// - streaming OGG Vorbis through the module (decode, resample path, mix,
//   16-bit output) against bare vorbisfile decoding (ov_read_float);
// - decoding a WAV file to float stereo against SDL's WAV loader plus its
//   converter to float;
// - mixing 32 looping samples, for scale (no peer).
#include "sound/sound.h"
#include "sound/sounddecoder.h"

#include "../tests/support/sound_files.cpp"

#include <vorn/base/memorymanager.h>
#include <vorn/func/stream.h>

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <vector>

namespace {

const int kRate = 44100;
const int kBlock = 1024;

SoundFiles::Signal Music() {
    // Channel c gets a tone at 220 + 110 * c Hz, so 220 Hz on channel 0 and 330 Hz on channel 1,
    // plus a 1234.5 Hz tone whose frequency wobbles slowly; the peak stays within 0.5.
    return [](long f, int c) {
        double t = double(f) / kRate;
        return 0.3 * std::sin(2 * M_PI * (220 + 110 * c) * t) + 0.2 * std::sin(2 * M_PI * 1234.5 * t * (1 + 0.1 * std::sin(t)));
    };
}

// The 10-second stereo OGG is written once to a temporary path and shared by both OGG cases.
const std::string& OggPath() {
    static std::string path;
    if (path.empty()) {
        path = SoundFiles::TempPath("bench.ogg");
        SoundFiles::WriteOgg(path, kRate, 2, 10L * kRate, Music(), 0.5f);
    }
    return path;
}

const std::vector<unsigned char>& WavBytes() {
    // A 10-second WAV held in memory, built once with the default layout.
    static std::vector<unsigned char> bytes = SoundFiles::MakeWav(SoundFiles::WavLayout(), 10L * kRate, Music());
    return bytes;
}

void BM_Module_OggStreamMix(benchmark::State& state) {
    // Each case initialises the module itself and shuts it down at the end, so the cases do not
    // share mixer state.
    Sound::Init(kRate, 32, false);
    int stream = Sound::OpenStream(OggPath().c_str());
    Sound::PlayStream(stream);
    std::vector<int16_t> out(2 * kBlock);
    int mixed = 0;
    for (auto _ : state) {
        Sound::MixFrames(out.data(), kBlock);
        // After 9 seconds of output, 396,900 frames or about 388 blocks, the stream is rewound to
        // 0, so it never reaches the end of the 10-second file.
        if ((mixed += kBlock) > 9 * kRate) {
            Sound::SetStreamTime(stream, 0);
            mixed = 0;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Items are stereo frames mixed, the same unit the vorbisfile case reports.
    state.SetItemsProcessed(state.iterations() * kBlock);
    Sound::Shutdown();
}
BENCHMARK(BM_Module_OggStreamMix);

void BM_Vorbisfile_Decode(benchmark::State& state) {
    OggVorbis_File vf;
    if (ov_fopen(OggPath().c_str(), &vf) != 0) {
        state.SkipWithError("ov_fopen failed");
        return;
    }
    for (auto _ : state) {
        int left = kBlock;
        // ov_read_float may return fewer frames than asked for, so the loop repeats until a full
        // block is read. A zero or negative result seeks back to the start and keeps the stream
        // going.
        while (left > 0) {
            float** pcm;
            int link;
            long got = ov_read_float(&vf, &pcm, left, &link);
            if (got <= 0) {
                ov_pcm_seek(&vf, 0);
                continue;
            }
            benchmark::DoNotOptimize(pcm[0][0]);
            left -= int(got);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    ov_clear(&vf);
}
BENCHMARK(BM_Vorbisfile_Decode);

void BM_Module_WavDecodeToFloat(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = WavBytes();
    std::vector<float> out(2 * 4096);
    for (auto _ : state) {
        NVorn::String error;
        // Opens a new decoder each iteration and reads the whole file in 4096-frame blocks until
        // Read returns 0.
        CSoundDecoder* d = OpenSoundDecoder(VORN_NEW(NVorn::CMemoryReader, bytes.data(), int(bytes.size())), &error);
        while (d->Read(out.data(), 4096) > 0) benchmark::DoNotOptimize(out.data());
        VORN_DELETE(d);
    }
    // Items are the 10 seconds of frames in the file, matching the SDL case.
    state.SetItemsProcessed(state.iterations() * 10L * kRate);
}
BENCHMARK(BM_Module_WavDecodeToFloat)->Unit(benchmark::kMillisecond);

void BM_SDL_LoadWavConvertToFloat(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = WavBytes();
    for (auto _ : state) {
        SDL_AudioSpec wavFormat;
        Uint8* data = nullptr;
        Uint32 length = 0;
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        // Passing 1 makes SDL close rw itself; on failure, SDL's message becomes the benchmark's
        // error.
        if (!SDL_LoadWAV_RW(rw, 1, &wavFormat, &data, &length)) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        SDL_AudioCVT cvt;
        // The converter changes only sample format and channel count, to float stereo, and keeps
        // the file's rate.
        SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_F32SYS, 2, wavFormat.freq);
        // The conversion may write more bytes than it reads, so the buffer holds length times
        // cvt.len_mult.
        std::vector<Uint8> buffer(size_t(length) * size_t(cvt.len_mult));
        memcpy(buffer.data(), data, length);
        cvt.buf = buffer.data();
        cvt.len = int(length);
        SDL_ConvertAudio(&cvt);
        benchmark::DoNotOptimize(buffer.data());
        SDL_FreeWAV(data);
    }
    state.SetItemsProcessed(state.iterations() * 10L * kRate);
}
BENCHMARK(BM_SDL_LoadWavConvertToFloat)->Unit(benchmark::kMillisecond);

void BM_Module_Mix32LoopingSamples(benchmark::State& state) {
    Sound::Init(kRate, 32, false);
    SoundFiles::WavLayout layout;
    std::string path = SoundFiles::TempPath("bench_sample.wav");
    SoundFiles::WriteFile(path, SoundFiles::MakeWav(layout, kRate / 2, Music()));
    int sample = Sound::LoadSample(path.c_str());
    // Starts 32 voices of the same half-second sample, each set to volume 8.
    for (int c = 0; c < 32; ++c) Sound::SetVolume(Sound::PlaySample(sample), 8);
    std::vector<int16_t> out(2 * kBlock);
    for (auto _ : state) {
        Sound::MixFrames(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    Sound::Shutdown();
    // The temporary WAV is removed only after Shutdown, once the module no longer uses the sample.
    remove(path.c_str());
}
BENCHMARK(BM_Module_Mix32LoopingSamples);

} // namespace

BENCHMARK_MAIN();
