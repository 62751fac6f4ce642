// musicclock.h - the show clock on the soundtrack, and the player's sound
// start-up. The player owns the order: the sound module starts, then the demo
// system loads its tree, and the first frame starts this clock (the music).
// Depends on: the show clock interface (timeline), the sound module.
#pragma once

#include "timeline/showclock.h"

#include <vorn/func/string.h>

// The show clock on the soundtrack: Start opens and plays the file.
class CMusicClock : public CShowClock {
public:
    static const char* const kSoundtrack; // the music that is the show clock

    explicit CMusicClock(const char* path = kSoundtrack);
    ~CMusicClock() override;
    CMusicClock(const CMusicClock&) = delete;
    CMusicClock& operator=(const CMusicClock&) = delete;

    // Another file, before Start (the script may name its soundtrack).
    void SetPath(const char* path) {
        if (!m_stream) m_path = path;
    }
    void Start() override;
    int GetTimeMs() override;
    void SetTimeMs(int ms) override;
    int GetLengthMs() override;
    // Holds the music and the clock; false resumes them where they stopped.
    void SetPaused(bool paused) override;

private:
    NVorn::String m_path;
    int m_stream = 0;
};

// Starts the sound module at 44,100 Hz with 32 mixing channels; openDevice
// false gives the silent mixer (capture, -check). Call before the demo
// system loads. True when an output device is open.
bool StartSound(bool openDevice);
