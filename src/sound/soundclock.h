// soundclock.h - the position clock of one stream, in milliseconds.
//
// Two sources move it. On the counter (no device, or no readable file) it runs
// in real time from Start. Driven by the device, it follows what was heard:
// each mix reports the stream span it handed over and the device buffer still
// ahead of it, and between mixes the clock interpolates on the counter but
// never past the audio handed over, so it stops when the device stalls. Reads
// never go back except on a seek; a seek shows in the next read. Positions are
// clamped to 0..limit (no limit while the length is unknown).
// Not thread-safe: the sound module guards it with its lock.
#pragma once

#include <cstdint>

class CPlaybackClock {
public:
    CPlaybackClock();

    // true: only OnMixed moves a running clock; false: the counter moves it.
    void SetDeviceDriven(bool driven) { m_deviceDriven = driven; }
    bool IsDeviceDriven() const { return m_deviceDriven; }
    // The end in milliseconds (the stream length); 0 for none.
    void SetLimit(double limitMs) { m_limitMs = limitMs; }
    bool IsRunning() const { return m_running; }

    // Runs from the current position at counter value now.
    void Start(uint64_t now);
    // Holds the clock at its current position until the next Start.
    void Stop(uint64_t now);
    // Jumps to ms (clamped); the next Read returns it.
    void Seek(double ms, uint64_t now);
    // A mix at counter value now handed over the stream span startMs..endMs,
    // which becomes audible after latencyMs (the device buffer ahead of it).
    void OnMixed(uint64_t now, double startMs, double endMs, double latencyMs);
    // The position at counter value now.
    double Read(uint64_t now);

private:
    double Clamp(double ms) const;

    bool m_deviceDriven = false;
    bool m_running = false;
    double m_limitMs = 0.0;
    // Position at counter value m_anchor, and the end of what was handed over
    // to the device, which a device-driven clock never passes.
    double m_anchorMs = 0.0;
    uint64_t m_anchor = 0;
    double m_ceilingMs = 0.0;
    // Last position read since the last seek: reads never go below it.
    double m_floorMs = 0.0;
    double m_ticksPerMs;
};
