// soundmixer.h - the mixing channels: streams and looping samples summed at
// their volumes into 16-bit stereo, for the device callback or the capture
// path alike.
//
// Buffers are allocated when the mixer is made, so Mix never allocates. Not
// thread-safe: the sound module calls it under its lock.
#pragma once

#include <cstdint>

class CSoundStream;
class CSoundSample;

class CSoundMixer {
public:
    CSoundMixer(int rate, int channels);
    ~CSoundMixer();
    CSoundMixer(const CSoundMixer&) = delete;
    CSoundMixer& operator=(const CSoundMixer&) = delete;

    int GetRate() const { return m_rate; }
    int GetChannelCount() const { return m_count; }

    // Each takes the lowest free channel at full volume; -1 when none is free.
    int PlayStream(CSoundStream* stream);
    int PlaySample(const CSoundSample* sample);
    // Volume 0..255 (clamped); channels out of range are ignored.
    void SetVolume(int channel, int volume);
    // Frees the stream's channel.
    void Detach(CSoundStream* stream);
    // Frees every channel that plays this sample.
    void DetachSample(const CSoundSample* sample);
    void SetMuted(bool muted) { m_muted = muted; }

    // When the device mixes: the counter at the mix and the buffer still to
    // be heard before this mix's first frame.
    struct STiming {
        uint64_t now;
        double latencyMs;
    };
    // Mixes frames stereo frames into out. With timing, device-driven stream
    // clocks learn what was handed over.
    void Mix(int16_t* out, int frames, const STiming* timing);

private:
    struct SChannel {
        CSoundStream* stream;
        const CSoundSample* sample;
        int position; // next sample frame
        int volume;
    };
    int FreeChannel() const;
    void MixBlock(float* accum, int frames);

    int m_rate;
    int m_count;
    SChannel* m_channels;
    double* m_startMs; // per channel, stream position before a mix
    float* m_accum;
    float* m_temp;
    bool m_muted = false;
};
