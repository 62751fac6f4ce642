// soundsample.h - a sample held whole in memory, stereo floats at the mix
// rate, ready to loop on a mixing channel. Immutable once loaded, so the
// audio thread reads it without a lock.
#pragma once

#include <vorn/func/string.h>

class CSoundSample {
public:
    ~CSoundSample();
    CSoundSample(const CSoundSample&) = delete;
    CSoundSample& operator=(const CSoundSample&) = delete;

    // Decodes a WAV or OGG Vorbis file and resamples it to mixRate. Null when
    // it cannot be read, holds no audio or is too long; error gets the reason.
    static CSoundSample* Load(const char* path, int mixRate, NVorn::String* error);

    const float* GetFrames() const { return m_frames; }
    int GetCount() const { return m_count; }

private:
    CSoundSample() = default;

    float* m_frames = nullptr; // interleaved stereo
    int m_count = 0;
};
