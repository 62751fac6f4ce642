// sound_files.h - test sound files made on the spot: WAV in any of the PCM and
// float layouts, and OGG Vorbis encoded with libvorbisenc (reference library,
// tests and benchmarks only). Signals are functions of (frame, channel) in -1..1.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace SoundFiles {

using Signal = std::function<double(long frame, int channel)>;

// A sine of hz at amplitude on every channel, phase 0 at frame 0.
Signal Sine(double hz, int rate, double amplitude = 0.5);

// WAV layouts: 1 = integer PCM, 3 = IEEE float; bits 8/16/24/32 (PCM) or 32/64 (float).
struct WavLayout {
    int format = 1;
    int bits = 16;
    int channels = 2;
    int rate = 44100;
};
// The bytes of a WAV file holding frames frames of signal.
std::vector<unsigned char> MakeWav(const WavLayout& layout, long frames, const Signal& signal);
// The 16-bit value the WAV encoder stores for v (what a 16-bit WAV decodes to).
int Quantise16(double v);

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
// OGG Vorbis at quality q (-0.1 .. 1); false when no encoder is available.
bool WriteOgg(const std::string& path, int rate, int channels, long frames, const Signal& signal, float quality = 0.6f);

// A path in $TMPDIR (or /tmp), unique to this process.
std::string TempPath(const std::string& name);

} // namespace SoundFiles
