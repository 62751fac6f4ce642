// soundclock.cpp - the stream position clock (see soundclock.h for the model).
// Depends on: Vorn's counter frequency.
#include "sound/soundclock.h"

#include <vorn/base/sys.h>

CPlaybackClock::CPlaybackClock() : m_ticksPerMs(double(NVorn::GetFrequency()) / 1000.0) {}

double CPlaybackClock::Clamp(double ms) const {
    if (m_limitMs > 0.0 && ms > m_limitMs) ms = m_limitMs;
    return ms < 0.0 ? 0.0 : ms;
}

void CPlaybackClock::Start(uint64_t now) {
    if (m_running) return;
    m_running = true;
    m_anchor = now;
    m_ceilingMs = m_anchorMs;
}

void CPlaybackClock::Stop(uint64_t now) {
    if (!m_running) return;
    double ms = Read(now);
    m_running = false;
    m_anchorMs = ms;
    m_ceilingMs = ms;
}

void CPlaybackClock::Seek(double ms, uint64_t now) {
    ms = Clamp(ms);
    m_anchorMs = ms;
    m_floorMs = ms;
    m_anchor = now;
    // What was handed over before the seek is not the stream's any more: a
    // device-driven clock waits for the next mix.
    m_ceilingMs = ms;
}

void CPlaybackClock::OnMixed(uint64_t now, double startMs, double endMs, double latencyMs) {
    // A mix that handed nothing over (the stream's end) changes nothing: the
    // clock runs out what was handed over before.
    if (!m_running || !m_deviceDriven || !(endMs > startMs)) return;
    m_anchor = now;
    m_anchorMs = startMs - latencyMs;
    m_ceilingMs = endMs;
}

double CPlaybackClock::Read(uint64_t now) {
    double ms = m_anchorMs;
    if (m_running) {
        double elapsed = now > m_anchor ? double(now - m_anchor) / m_ticksPerMs : 0.0;
        ms += elapsed;
        if (m_deviceDriven && ms > m_ceilingMs) ms = m_ceilingMs;
    }
    if (ms < m_floorMs) ms = m_floorMs;
    ms = Clamp(ms);
    m_floorMs = ms;
    return ms;
}
