// soundstream.h - one playable stream: a decoder, a linear resampler to the
// mix rate, and the stream's position clock.
//
// A stream without a decoder (missing or unreadable file) only has its clock,
// which then runs on the counter. Decoding happens in Render, a block at a
// time into a buffer allocated when the stream opens, so the audio thread
// never allocates. Not thread-safe: the sound module guards it (Render and
// Seek run outside the lock only while the stream is marked busy).
#pragma once

#include "sound/soundclock.h"
#include "sound/sounddecoder.h"

#include <vorn/func/string.h>

#include <cstdint>

class CSoundStream {
public:
    // Takes over decoder (may be null).
    CSoundStream(const char* name, CSoundDecoder* decoder, int mixRate);
    ~CSoundStream();
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    const NVorn::String& GetName() const { return m_name; }
    bool HasAudio() const { return m_decoder != nullptr && !m_failed; }
    // Length in milliseconds, 0 when unknown.
    double GetLengthMs() const { return m_lengthMs; }
    // Position of the next frame Render hands out, in stream milliseconds.
    double GetDecodeMs() const;
    // True once the stream's end was rendered (output is silence from there).
    bool IsAtEnd() const { return m_atEnd; }

    // Writes frames resampled stereo frames to out (2 * frames floats),
    // silence after the end. Returns the frames that came from the file.
    int Render(float* out, int frames);
    // Moves the decoder to ms (clamped to 0..length).
    void Seek(double ms);
    // A decoding error ended the stream's audio (its clock then goes on
    // on the counter).
    bool HasFailed() const { return m_failed; }

    CPlaybackClock& Clock() { return m_clock; }
    // Marked while the main thread seeks outside the lock: the mixer skips it.
    bool m_busy = false;
    // The mixing channel it plays on, -1 when none.
    int m_channel = -1;
    // The failure was logged (by the main thread).
    bool m_failureLogged = false;

private:
    // Loads the next source frame into m_next; false at the end.
    bool Advance();
    bool Refill();

    NVorn::String m_name;
    CSoundDecoder* m_decoder;
    double m_step = 1.0; // source frames per output frame
    double m_lengthMs = 0.0;
    float* m_buffer = nullptr;
    int m_bufferCount = 0;
    int m_bufferPos = 0;
    // Interpolation between the frames m_cur (source index m_curIndex) and m_next.
    float m_cur[2] = {0, 0};
    float m_next[2] = {0, 0};
    bool m_haveNext = false;
    int64_t m_curIndex = 0;
    double m_frac = 0.0;
    bool m_atEnd = false;
    bool m_failed = false;
    CPlaybackClock m_clock;
};
