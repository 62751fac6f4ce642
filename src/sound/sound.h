// sound.h - the player's sound module: the music stream that is the show
// clock, and looping samples. SDL2 audio for output, vorbisfile for OGG.
//
// Contract (all calls from the main thread; mixing runs on SDL's audio thread):
// - Init opens 44,100 Hz stereo output with a small buffer (1024 frames,
//   23 ms) and 32 mixing channels. When no device opens, it logs one "[SOUND]"
//   line and the module runs silent: streams then run on the performance
//   counter. Every other call also works without Init (silent, counter clock).
// - A stream handle is > 0. OpenStream on a missing or unreadable file still
//   returns a handle (fall-back clock on the counter, one log line), so the
//   show plays without its music. Streams decode OGG Vorbis or WAV a block at
//   a time; a file is never loaded whole.
// - GetStreamTime advances with audible playback (frames the device consumed,
//   less the device buffer still to be heard), in whole milliseconds; it never
//   goes back except on a seek. SetStreamTime clamps negatives to 0 and a
//   position past the end to the end (silence); the next read shows the seek.
// - Streams and samples each take one of the mixing channels while they play.
// - LoadSample returns 0 on failure; PlaySample returns the channel or -1.
// - No call waits for the audio thread beyond a short lock, muted or not.
#pragma once

#include <vorn/func/string.h>

#include <cstdint>

namespace Sound {

// openDevice false gives the mixer without output (capture, tests): nothing
// plays, clocks run on the counter, MixFrames pulls the mix. Returns true when
// an output device is open. Calling it again shuts the module down first.
bool Init(int mixRate = 44100, int channels = 32, bool openDevice = true);
// Closes the device and releases every stream and sample (handles die).
void Shutdown();
// True when a real output device is open.
bool HasDevice();
// Silences all output (capture mode) without stopping the clocks.
void SetMuted(bool muted);

int OpenStream(const char* path);
// Starts the stream on a free channel (returned; -1 when it plays on the
// counter only). Playing an already playing stream changes nothing.
int PlayStream(int stream);
void SetStreamTime(int stream, int ms);
// Stops a playing stream where it is (its channel is given back and its
// clock holds still); PlayStream resumes it from there.
void PauseStream(int stream);
int GetStreamTime(int stream);
int GetStreamLength(int stream); // ms, 0 when unknown
void CloseStream(int stream);

int LoadSample(const char* path);        // looping sample, 0 on failure
int PlaySample(int sample);              // channel, -1 when none is free
// Stops every channel that plays the sample and frees it (the handle dies;
// 0 and dead handles are ignored). Every LoadSample has its FreeSample.
void FreeSample(int sample);
void SetVolume(int channel, int volume); // 0..255, clamped

// The capture path: mixes frames stereo frames (interleaved 16-bit) exactly as
// the device callback does, advancing every playing stream and sample. Only
// without an open device; with one it fills silence and returns false.
bool MixFrames(int16_t* out, int frames);

} // namespace Sound
