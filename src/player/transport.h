// transport.h - the author's controls of show time: pause, a loop over a
// range, and jumps between the show's top-level effects.
//
// Keys (once per press; off in capture and check runs): Space pauses
// and resumes the show and its music; Home sets the loop's start and End its
// end at the current time, Delete clears the loop; Page Up and Page Down jump
// to the start of the previous and next top-level effect. A loop (from the
// keys or -loop A B) sends the show back to its start whenever it reaches
// its end, music included. The frame is still drawn while paused.
// Depends on: demo system (clock, tree), the effect group (children), the
// device (keys), log.
#pragma once

#include <vector>

class CDemoSystem;
class CDevice;

class CTransport {
public:
    // Start and end in seconds; end > start (the options checked it).
    void SetLoop(double start, double end);
    void ClearLoop() { m_loop = false; }
    bool HasLoop() const { return m_loop; }
    double GetLoopStart() const { return m_loopStart; }
    double GetLoopEnd() const { return m_loopEnd; }
    bool IsPaused() const { return m_paused; }
    void SetKeysEnabled(bool enabled) { m_keysEnabled = enabled; }

    // Once a frame, before the demo system's Update: keys, then the loop.
    void Frame(CDemoSystem& demo, CDevice& input);
    void SetPaused(CDemoSystem& demo, bool paused);

private:
    bool Pressed(CDevice& input, int key);
    void Jump(CDemoSystem& demo, double seconds, const char* why);

    bool m_loop = false;
    double m_loopStart = 0;
    double m_loopEnd = 0;
    bool m_paused = false;
    bool m_keysEnabled = true;
};

// The show-time start (seconds) of the first effect with this name, found
// anywhere in the tree (times of nested effects add up their parents').
// False when no effect has the name.
bool FindEffectStart(CDemoSystem& demo, const char* name, double* seconds);
// The distinct start times of the root's active (not passive) children,
// ascending: the show's chapters.
std::vector<double> TopLevelStarts(CDemoSystem& demo);
