// sound.cpp - the sound module's calls (sound.h): the SDL output device and its
// callback, the stream and sample tables, the counter fall-backs, and the
// music clock the demo system reads.
// Depends on: SDL2 audio, the mixer, streams, samples, Vorn log and memory.
#include "sound/sound.h"

#include "sound/soundmixer.h"
#include "sound/soundsample.h"
#include "sound/soundstream.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/func/dynamicarray.h>

#include <SDL.h>

using namespace NVorn;

namespace {

// Frames per device callback: 23 ms at 44.1 kHz, well under the 30 ms the
// clock may be off from what is heard.
const int kDeviceFrames = 1024;
// Handles carry the module's generation above this many slots, so a handle
// kept across Shutdown never reaches a newer stream or sample.
const int kSlotBits = 20;

struct SState {
    CMutex lock; // guards the mixer and every stream's playback state
    CSoundMixer* mixer = nullptr;
    SDL_AudioDeviceID device = 0;
    double latencyMs = 0.0;
    bool counterLogged = false;
    CDynamicArray<CSoundStream*> streams; // main thread only
    CDynamicArray<CSoundSample*> samples; // main thread only
};

SState* g_state = nullptr;
int g_generation = 1;

SState& State() {
    if (!g_state) {
        g_state = VORN_NEW(SState);
        g_state->lock.Create();
    }
    return *g_state;
}

CSoundMixer& Mixer() {
    SState& s = State();
    if (!s.mixer) s.mixer = VORN_NEW(CSoundMixer, 44100, 32);
    return *s.mixer;
}

int MakeHandle(int slot) { return ((g_generation & 0x3FF) << kSlotBits) | (slot + 1); }

// The slot a handle names in this generation, or -1.
int SlotOf(int handle, int count) {
    if (handle <= 0 || (handle >> kSlotBits) != (g_generation & 0x3FF)) return -1;
    int slot = (handle & ((1 << kSlotBits) - 1)) - 1;
    return slot >= 0 && slot < count ? slot : -1;
}

CSoundStream* FindStream(int handle) {
    if (!g_state) return nullptr;
    int slot = SlotOf(handle, g_state->streams.Count());
    return slot < 0 ? nullptr : g_state->streams[slot];
}

CSoundSample* FindSample(int handle) {
    if (!g_state) return nullptr;
    int slot = SlotOf(handle, g_state->samples.Count());
    return slot < 0 ? nullptr : g_state->samples[slot];
}

// SDL's audio thread: mixes the next buffer under the module lock.
void AudioCallback(void* user, Uint8* out, int bytes) {
    SState* s = static_cast<SState*>(user);
    s->lock.Lock(__FILE__, __LINE__);
    CSoundMixer::STiming timing{GetCounter(), s->latencyMs};
    s->mixer->Mix(reinterpret_cast<int16_t*>(out), bytes / int(2 * sizeof(int16_t)), &timing);
    s->lock.Unlock();
}

// Logs a decoding failure once, from the main thread; failed was read under
// the lock (the audio thread sets it).
void ReportFailure(CSoundStream* stream, bool failed) {
    if (!failed || stream->m_failureLogged) return;
    stream->m_failureLogged = true;
    LogF("[SOUND] '%s': decoding failed, the clock goes on on the performance counter\n",
         stream->GetName().CStr());
}

} // namespace

namespace Sound {

bool Init(int mixRate, int channels, bool openDevice) {
    if (g_state) Shutdown();
    if (mixRate < 8000 || mixRate > 192000) mixRate = 44100;
    if (channels < 1 || channels > 256) channels = 32;
    SState& s = State();
    s.mixer = VORN_NEW(CSoundMixer, mixRate, channels);
    if (!openDevice) {
        LogF("[SOUND] No output device (mixer only): streams run on the performance counter\n");
        s.counterLogged = true;
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogF("[SOUND] No audio device (%s): the show plays silent on the performance counter\n", SDL_GetError());
        s.counterLogged = true;
        return false;
    }
    SDL_AudioSpec want;
    SDL_AudioSpec have;
    SDL_zero(want);
    SDL_zero(have);
    want.freq = mixRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = AudioCallback;
    want.userdata = &s;
    // No changes allowed: SDL converts to whatever the hardware takes.
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s.device == 0) {
        LogF("[SOUND] No audio device (%s): the show plays silent on the performance counter\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.counterLogged = true;
        return false;
    }
    s.latencyMs = double(have.samples) * 1000.0 / double(have.freq);
    SDL_PauseAudioDevice(s.device, 0);
    LogF("[SOUND] %s: %d Hz stereo, %d-frame buffer (%.1f ms), %d channels\n", SDL_GetCurrentAudioDriver(), have.freq,
         int(have.samples), s.latencyMs, channels);
    return true;
}

void Shutdown() {
    if (!g_state) return;
    SState* s = g_state;
    if (s->device) {
        // Joins the audio thread: nothing mixes after this.
        SDL_CloseAudioDevice(s->device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    for (CSoundStream* stream : s->streams) VORN_DELETE(stream);
    for (CSoundSample* sample : s->samples) VORN_DELETE(sample);
    VORN_DELETE(s->mixer);
    s->lock.Destroy();
    VORN_DELETE(s);
    g_state = nullptr;
    ++g_generation;
}

bool HasDevice() { return g_state && g_state->device != 0; }

void SetMuted(bool muted) {
    SState& s = State();
    CSoundMixer& mixer = Mixer();
    s.lock.Lock(__FILE__, __LINE__);
    mixer.SetMuted(muted);
    s.lock.Unlock();
}

int OpenStream(const char* path) {
    SState& s = State();
    int rate = Mixer().GetRate();
    String error;
    CSoundDecoder* decoder = OpenSoundFile(path, &error);
    if (decoder && decoder->GetLength() == 0) {
        // Nothing to hear: a clock on it would never move.
        VORN_DELETE(decoder);
        decoder = nullptr;
        error = "no audio in the file";
    }
    CSoundStream* stream = VORN_NEW(CSoundStream, path ? path : "", decoder, rate);
    if (!decoder) {
        LogF("[SOUND] Cannot play '%s' (%s): the show clock runs on the performance counter\n", path ? path : "",
             error.CStr());
    } else {
        LogF("[SOUND] Stream '%s': %s, %d Hz, %.3f s\n", path, decoder->GetFormatName(), decoder->GetRate(),
             stream->GetLengthMs() / 1000.0);
        if (!s.device && !s.counterLogged) {
            LogF("[SOUND] No audio device: streams run on the performance counter\n");
            s.counterLogged = true;
        }
    }
    s.streams.Add(stream);
    return MakeHandle(s.streams.Count() - 1);
}

int PlayStream(int handle) {
    CSoundStream* stream = FindStream(handle);
    if (!stream) return -1;
    SState& s = *g_state;
    bool noChannel = false;
    s.lock.Lock(__FILE__, __LINE__);
    if (!stream->Clock().IsRunning()) {
        if (stream->HasAudio()) {
            stream->m_channel = s.mixer->PlayStream(stream);
            noChannel = stream->m_channel < 0;
        }
        // Only a stream the device plays follows the device; the rest run on
        // the counter.
        stream->Clock().SetDeviceDriven(s.device && stream->m_channel >= 0 && stream->HasAudio());
        stream->Clock().Start(GetCounter());
    }
    int channel = stream->m_channel;
    s.lock.Unlock();
    if (noChannel)
        LogF("[SOUND] '%s': no free channel, its clock runs on the performance counter\n", stream->GetName().CStr());
    return channel;
}

void SetStreamTime(int handle, int ms) {
    CSoundStream* stream = FindStream(handle);
    if (!stream) return;
    SState& s = *g_state;
    double target = ms < 0 ? 0.0 : double(ms);
    s.lock.Lock(__FILE__, __LINE__);
    bool hasAudio = stream->HasAudio();
    if (hasAudio) {
        // The decoder seeks outside the lock (it may read the file for a
        // while); the mixer leaves a busy stream alone meanwhile.
        stream->m_busy = true;
        s.lock.Unlock();
        stream->Seek(target);
        s.lock.Lock(__FILE__, __LINE__);
        stream->m_busy = false;
        if (stream->HasFailed()) stream->Clock().SetDeviceDriven(false);
    }
    stream->Clock().Seek(target, GetCounter());
    bool failed = stream->HasFailed();
    s.lock.Unlock();
    ReportFailure(stream, failed);
}

void PauseStream(int handle) {
    CSoundStream* stream = FindStream(handle);
    if (!stream) return;
    SState& s = *g_state;
    s.lock.Lock(__FILE__, __LINE__);
    if (stream->Clock().IsRunning()) {
        if (stream->m_channel >= 0) s.mixer->Detach(stream);
        stream->m_channel = -1;
        stream->Clock().Stop(GetCounter());
    }
    s.lock.Unlock();
}

int GetStreamTime(int handle) {
    CSoundStream* stream = FindStream(handle);
    if (!stream) return 0;
    SState& s = *g_state;
    s.lock.Lock(__FILE__, __LINE__);
    double ms = stream->Clock().Read(GetCounter());
    bool failed = stream->HasFailed();
    s.lock.Unlock();
    ReportFailure(stream, failed);
    return int(ms);
}

int GetStreamLength(int handle) {
    CSoundStream* stream = FindStream(handle);
    return stream ? int(stream->GetLengthMs()) : 0;
}

void CloseStream(int handle) {
    CSoundStream* stream = FindStream(handle);
    if (!stream) return;
    SState& s = *g_state;
    s.lock.Lock(__FILE__, __LINE__);
    s.mixer->Detach(stream);
    s.lock.Unlock();
    s.streams[SlotOf(handle, s.streams.Count())] = nullptr;
    VORN_DELETE(stream);
}

int LoadSample(const char* path) {
    SState& s = State();
    String error;
    CSoundSample* sample = CSoundSample::Load(path, Mixer().GetRate(), &error);
    if (!sample) {
        LogF("[SOUND] Cannot load sample '%s' (%s)\n", path ? path : "", error.CStr());
        return 0;
    }
    // A freed sample's slot is taken again, so that loading and freeing
    // samples for ever (a reloaded show) keeps the table's size.
    for (int i = 0; i < s.samples.Count(); ++i) {
        if (!s.samples[i]) {
            s.samples[i] = sample;
            return MakeHandle(i);
        }
    }
    s.samples.Add(sample);
    return MakeHandle(s.samples.Count() - 1);
}

void FreeSample(int handle) {
    CSoundSample* sample = FindSample(handle);
    if (!sample) return;
    SState& s = *g_state;
    s.lock.Lock(__FILE__, __LINE__);
    s.mixer->DetachSample(sample);
    s.lock.Unlock();
    s.samples[SlotOf(handle, s.samples.Count())] = nullptr;
    VORN_DELETE(sample);
}

int PlaySample(int handle) {
    CSoundSample* sample = FindSample(handle);
    if (!sample) return -1;
    SState& s = *g_state;
    s.lock.Lock(__FILE__, __LINE__);
    int channel = s.mixer->PlaySample(sample);
    s.lock.Unlock();
    return channel;
}

void SetVolume(int channel, int volume) {
    if (!g_state || !g_state->mixer) return;
    SState& s = *g_state;
    s.lock.Lock(__FILE__, __LINE__);
    s.mixer->SetVolume(channel, volume);
    s.lock.Unlock();
}

bool MixFrames(int16_t* out, int frames) {
    if (!out || frames <= 0) return false;
    SState& s = State();
    CSoundMixer& mixer = Mixer();
    if (s.device) {
        MemSet(out, 0, sizeof(int16_t) * 2 * size_t(frames));
        return false;
    }
    s.lock.Lock(__FILE__, __LINE__);
    mixer.Mix(out, frames, nullptr);
    s.lock.Unlock();
    return true;
}

} // namespace Sound
