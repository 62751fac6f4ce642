// showclocks.cpp - the fixed-step capture clock.
#include "timeline/showclocks.h"

#include <cmath>

// Nearest whole millisecond of from + frame / fps.
int CFixedStepClock::GetTimeMs() {
    return static_cast<int>(std::llround(GetSeconds() * 1000.0));
}
