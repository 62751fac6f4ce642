// showclocks.h - the show clocks besides the music (the player's): a fixed
// step per frame for capture, the performance counter for a demo system that
// was given no clock, and a clock that starts another one at a seek time.
// Depends on: the show clock interface, the engine's counter.
#pragma once

#include "timeline/showclock.h"

#include <cstdint>

// Milliseconds of the monotonic counter since Start, moved by SetTimeMs: the
// demo system's own clock when nobody set one (tools, tests).
class CCounterClock : public CShowClock {
public:
    void Start() override;
    int GetTimeMs() override;
    void SetTimeMs(int ms) override;

private:
    uint64_t m_start = 0;
    bool m_started = false;
};

// Frame k shows from + k / fps seconds, whatever the wall clock does.
class CFixedStepClock : public CShowClock {
public:
    CFixedStepClock(double fromSeconds, double framesPerSecond)
        : m_from(fromSeconds), m_fps(framesPerSecond) {}
    void Start() override {}
    int GetTimeMs() override;
    // Seeking has no meaning on a fixed clock: the show time stays where the
    // frame number puts it.
    void SetTimeMs(int ms) override { (void)ms; }
    // The next frame; the first frame is frame 0.
    void NextFrame() { ++m_frame; }
    int GetFrame() const { return m_frame; }
    double GetSeconds() const { return m_from + m_frame / m_fps; }

private:
    double m_from;
    double m_fps;
    int m_frame = 0;
};

// Starts the wrapped clock, then moves it to the seek time at once.
class CSeekingClock : public CShowClock {
public:
    CSeekingClock(CShowClock& inner, int seekMs) : m_inner(inner), m_seekMs(seekMs) {}
    void Start() override {
        m_inner.Start();
        if (m_seekMs > 0) m_inner.SetTimeMs(m_seekMs);
    }
    int GetTimeMs() override { return m_inner.GetTimeMs(); }
    void SetTimeMs(int ms) override { m_inner.SetTimeMs(ms); }
    int GetLengthMs() override { return m_inner.GetLengthMs(); }
    // Before Start: where the show starts (a name resolved after loading).
    void SetSeekMs(int ms) { m_seekMs = ms; }
    void SetPaused(bool paused) override { m_inner.SetPaused(paused); }

private:
    CShowClock& m_inner;
    int m_seekMs;
};

// The soundtrack has played to its end (never for a clock without a length).
inline bool ShowHasEnded(CShowClock& clock) {
    int length = clock.GetLengthMs();
    return length > 0 && clock.GetTimeMs() >= length;
}
