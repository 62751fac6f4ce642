// showclocks.cpp - the fixed-step capture clock and the counter clock.
#include "timeline/showclocks.h"

#include <vorn/base/sys.h>

#include <cmath>

// Nearest whole millisecond of from + frame / fps.
int CFixedStepClock::GetTimeMs() {
    return static_cast<int>(std::llround(GetSeconds() * 1000.0));
}

void CCounterClock::Start() {
    if (m_started) return;
    m_started = true;
    m_start = NVorn::GetCounter();
}

int CCounterClock::GetTimeMs() {
    if (!m_started) return 0;
    double ms = NVorn::CounterSeconds(m_start, NVorn::GetCounter()) * 1000.0;
    return ms > 0 ? static_cast<int>(ms) : 0;
}

// Moves the start back (or forward) so that now reads ms.
void CCounterClock::SetTimeMs(int ms) {
    if (ms < 0) ms = 0;
    uint64_t now = NVorn::GetCounter();
    m_started = true;
    uint64_t back = static_cast<uint64_t>(ms * (NVorn::GetFrequency() / 1000.0));
    m_start = back < now ? now - back : 0;
}
