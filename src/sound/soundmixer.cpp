// soundmixer.cpp - summing the channels, and telling device-driven stream
// clocks what each mix handed over.
// Depends on: soundstream, soundsample, Vorn tracked memory.
#include "sound/soundmixer.h"

#include "sound/soundsample.h"
#include "sound/soundstream.h"

#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

using namespace NVorn;

namespace {
// Frames summed per pass; any mix length is done in passes of this size.
const int kBlockFrames = 1024;

// Rounds half away from zero into the 16-bit range, for example 0.5 gives 16384 and -0.25 gives
// -8192; anything at or below -1 gives -32768.
int16_t ToSample(float x) {
    // NaN fails both tests and ends up silent rather than undefined.
    if (!(x > -1.0f)) return x <= -1.0f ? int16_t(-32768) : int16_t(0);
    // Clamping before the multiply keeps 1.0 from becoming 32768, which does not fit; 1.0 and
    // above give 32767.
    if (x >= 32767.0f / 32768.0f) return 32767;
    float s = x * 32768.0f;
    return int16_t(s >= 0.0f ? int(s + 0.5f) : -int(-s + 0.5f));
}
} // namespace

// A channel count below 1 becomes 1; the work buffers hold one pass of 1024 stereo frames, and
// m_startMs is only filled by Mix for stream channels.
CSoundMixer::CSoundMixer(int rate, int channels) : m_rate(rate), m_count(channels < 1 ? 1 : channels) {
    m_channels = VORN_ALLOC_ARRAY(SChannel, m_count);
    for (int i = 0; i < m_count; ++i) m_channels[i] = SChannel{nullptr, nullptr, 0, 255};
    m_startMs = VORN_ALLOC_ARRAY(double, m_count);
    m_accum = VORN_ALLOC_ARRAY(float, 2 * kBlockFrames);
    m_temp = VORN_ALLOC_ARRAY(float, 2 * kBlockFrames);
}

CSoundMixer::~CSoundMixer() {
    VORN_FREE(m_channels);
    VORN_FREE(m_startMs);
    VORN_FREE(m_accum);
    VORN_FREE(m_temp);
}

// Scans from channel 0, so the lowest channel holding neither a stream nor a sample wins.
int CSoundMixer::FreeChannel() const {
    for (int i = 0; i < m_count; ++i)
        if (!m_channels[i].stream && !m_channels[i].sample) return i;
    return -1;
}

int CSoundMixer::PlayStream(CSoundStream* stream) {
    int c = FreeChannel();
    if (c >= 0) m_channels[c] = SChannel{stream, nullptr, 0, 255};
    return c;
}

int CSoundMixer::PlaySample(const CSoundSample* sample) {
    int c = FreeChannel();
    if (c >= 0) m_channels[c] = SChannel{nullptr, sample, 0, 255};
    return c;
}

// Clamped, so 300 becomes 255 and -5 becomes 0.
void CSoundMixer::SetVolume(int channel, int volume) {
    if (channel < 0 || channel >= m_count) return;
    m_channels[channel].volume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
}

// The cleared channel goes back to position 0 and volume 255, so the next play starts from those.
void CSoundMixer::Detach(CSoundStream* stream) {
    for (int i = 0; i < m_count; ++i)
        if (m_channels[i].stream == stream) m_channels[i] = SChannel{nullptr, nullptr, 0, 255};
}

void CSoundMixer::DetachSample(const CSoundSample* sample) {
    for (int i = 0; i < m_count; ++i)
        if (m_channels[i].sample == sample) m_channels[i] = SChannel{nullptr, nullptr, 0, 255};
}

// Zeroes accum, then adds each channel scaled by volume/255; a stream flagged m_busy is skipped
// whole, neither rendered nor advanced.
void CSoundMixer::MixBlock(float* accum, int frames) {
    MemSet(accum, 0, sizeof(float) * 2 * size_t(frames));
    for (int c = 0; c < m_count; ++c) {
        SChannel& ch = m_channels[c];
        float gain = float(ch.volume) / 255.0f;
        if (ch.stream) {
            // A silent stream still moves on: its clock follows the device.
            if (ch.stream->m_busy) continue;
            ch.stream->Render(m_temp, frames);
            // Render has already advanced the stream, so volume 0 only skips the add.
            if (gain > 0.0f)
                for (int i = 0; i < 2 * frames; ++i) accum[i] += m_temp[i] * gain;
        } else if (ch.sample) {
            const float* data = ch.sample->GetFrames();
            int count = ch.sample->GetCount();
            int pos = ch.position;
            // The position carries over between passes and wraps to 0 at the end; with count 3 and
            // pos 2 the next frame read is 0, so count must be above 0.
            for (int i = 0; i < frames; ++i) {
                if (gain > 0.0f) {
                    accum[2 * i] += data[2 * pos] * gain;
                    accum[2 * i + 1] += data[2 * pos + 1] * gain;
                }
                if (++pos == count) pos = 0;
            }
            ch.position = pos;
        }
    }
}

void CSoundMixer::Mix(int16_t* out, int frames, const STiming* timing) {
    // Decode positions before the mix, so after it each stream's span runs from here to
    // GetDecodeMs.
    for (int c = 0; c < m_count; ++c)
        if (m_channels[c].stream && !m_channels[c].stream->m_busy) m_startMs[c] = m_channels[c].stream->GetDecodeMs();
    // Mixes in passes of at most 1024 frames: 2500 frames go as 1024, 1024 and 452.
    for (int done = 0; done < frames;) {
        int n = frames - done < kBlockFrames ? frames - done : kBlockFrames;
        MixBlock(m_accum, n);
        int16_t* dst = out + 2 * done;
        // Muting still runs MixBlock, so streams, sample loops and clocks keep moving.
        if (m_muted) MemSet(dst, 0, sizeof(int16_t) * 2 * size_t(n));
        else
            for (int i = 0; i < 2 * n; ++i) dst[i] = ToSample(m_accum[i]);
        done += n;
    }
    // Without timing (the capture path) the clocks are not told what was handed over.
    if (!timing) return;
    for (int c = 0; c < m_count; ++c) {
        CSoundStream* s = m_channels[c].stream;
        if (!s || s->m_busy) continue;
        CPlaybackClock& clock = s->Clock();
        // Reading first and seeking to that reading keeps the position continuous as the clock
        // moves to the counter.
        if (s->HasFailed() && clock.IsDeviceDriven()) {
            // The file broke mid-way: the show goes on, on the counter.
            double at = clock.Read(timing->now);
            clock.SetDeviceDriven(false);
            clock.Seek(at, timing->now);
            continue;
        }
        // Hands over startMs..decode position, audible after the device latency.
        clock.OnMixed(timing->now, m_startMs[c], s->GetDecodeMs(), timing->latencyMs);
    }
}
