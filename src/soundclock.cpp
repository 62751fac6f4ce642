// soundclock.cpp - the stream position clock (see soundclock.h for the model).
// Depends on: Vorn's counter frequency.
#include "soundclock.h"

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
    m_maxAdvanceMs = 0.0;
}

void CPlaybackClock::Seek(double ms, uint64_t now) {
    ms = Clamp(ms);
    m_anchorMs = ms;
    m_floorMs = ms;
    m_anchor = now;
    // What was handed over before the seek is not the stream's any more: a
    // device-driven clock waits for the next mix.
    m_maxAdvanceMs = 0.0;
}

void CPlaybackClock::OnMixed(uint64_t now, double startMs, double endMs, double latencyMs) {
    if (!m_running || !m_deviceDriven) return;
    m_anchor = now;
    m_anchorMs = startMs - latencyMs;
    m_maxAdvanceMs = endMs - startMs + latencyMs;
    if (m_maxAdvanceMs < 0.0) m_maxAdvanceMs = 0.0;
}

double CPlaybackClock::Read(uint64_t now) {
    double ms = m_anchorMs;
    if (m_running) {
        double elapsed = now > m_anchor ? double(now - m_anchor) / m_ticksPerMs : 0.0;
        if (m_deviceDriven && elapsed > m_maxAdvanceMs) elapsed = m_maxAdvanceMs;
        ms += elapsed;
    }
    if (ms < m_floorMs) ms = m_floorMs;
    ms = Clamp(ms);
    m_floorMs = ms;
    return ms;
}
