// sound.h - the player's sound module: the music stream that is the show
// clock, and looping samples. SDL2 audio for output, vorbisfile for OGG.
//
// Contract (all calls from the main thread; mixing runs on SDL's audio thread):
// - Init opens 44,100 Hz stereo output with a small buffer and 32 mixing
//   channels. When no device opens, it logs one "[SOUND]" line and the module
//   runs silent: streams then run on the performance counter.
// - A stream handle is > 0. OpenStream on a missing or unreadable file still
//   returns a handle (fall-back clock on the counter, one log line), so the
//   show plays without its music.
// - GetStreamTime advances with audible playback (frames the device consumed),
//   in whole milliseconds; SetStreamTime clamps negatives to 0 and a position
//   past the end to the end (silence).
// - LoadSample returns 0 on failure; PlaySample returns the channel or -1.
#pragma once

#include "showclock.h"

namespace Sound {

bool Init(int mixRate = 44100, int channels = 32);
void Shutdown();
// True when a real output device is open.
bool HasDevice();
// Silences all output (capture mode) without stopping the clocks.
void SetMuted(bool muted);

int OpenStream(const char* path);
void PlayStream(int stream);
void SetStreamTime(int stream, int ms);
int GetStreamTime(int stream);
int GetStreamLength(int stream); // ms, 0 when unknown
void CloseStream(int stream);

int LoadSample(const char* path); // looping sample, 0 on failure
int PlaySample(int sample);       // channel, -1 when none is free
void SetVolume(int channel, int volume); // 0..255

} // namespace Sound

// The show clock on the soundtrack: Start opens and plays the file.
class CMusicClock : public CShowClock {
public:
    explicit CMusicClock(const char* path);
    void Start() override;
    int GetTimeMs() override;
    void SetTimeMs(int ms) override;
    int GetLengthMs() override;

private:
    const char* m_path;
    int m_stream = 0;
};
