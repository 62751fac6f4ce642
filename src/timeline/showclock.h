// showclock.h - where show time comes from.
//
// The demo system reads show time only through this interface: the music
// stream's position in a normal run (the player's CMusicClock), a fixed step
// per frame in capture mode, or a test's own clock. Nothing else reads the
// wall clock to move the show. All calls come from the main thread.
#pragma once

class CShowClock {
public:
    virtual ~CShowClock() {}
    // Called once, by the first frame's update after loading finished: the
    // music (or the fall-back counter) starts now.
    virtual void Start() = 0;
    // Show position in whole milliseconds (>= 0).
    virtual int GetTimeMs() = 0;
    // Moves the show; a negative position clamps to 0. The next GetTimeMs
    // reflects it.
    virtual void SetTimeMs(int ms) = 0;
    // Holds the show (and its music) still, or lets it run on from where it
    // stopped. The default clock cannot pause.
    virtual void SetPaused(bool paused) { (void)paused; }
    // Length of the show's soundtrack in milliseconds, 0 when unknown.
    virtual int GetLengthMs() { return 0; }
};
