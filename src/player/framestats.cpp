// framestats.cpp - frame-time statistics: frames, average, percentile, rate.
#include "player/framestats.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

CFrameStats::~CFrameStats() {
    VORN_FREE(m_times);
}

// Appends one frame; the buffer doubles so that a long run costs O(n).
void CFrameStats::AddFrame(double seconds) {
    if (m_count == m_capacity) {
        // Capacity grows 0, 4096, 8192, 16384 and on; the old times are copied before the old
        // buffer is freed.
        int capacity = m_capacity ? m_capacity * 2 : 4096;
        float* grown = VORN_ALLOC_ARRAY(float, capacity);
        if (m_count) NVorn::MemCopy(grown, m_times, sizeof(float) * m_count);
        VORN_FREE(m_times);
        m_times = grown;
        m_capacity = capacity;
    }
    m_times[m_count++] = static_cast<float>(seconds);
    // Times are stored as float, while the total is summed in double.
    m_total += seconds;
}

void CFrameStats::AddShowFrame(double seconds, double showSeconds, double showEnd) {
    // Only the last showEnd passed is kept, for Log's line.
    m_showEnd = showEnd;
    if (showEnd >= 0 && showSeconds >= showEnd) {
        ++m_afterEnd;
        return;
    }
    // Frames at or past the end returned above, so first and last span only the counted frames.
    if (m_showFirst < 0 || showSeconds < m_showFirst) m_showFirst = showSeconds;
    if (showSeconds > m_showLast) m_showLast = showSeconds;
    AddFrame(seconds);
}

double CFrameStats::GetAverageMs() const {
    return m_count ? m_total / m_count * 1000.0 : 0.0;
}

double CFrameStats::GetPercentileMs(double percent) const {
    if (!m_count) return 0.0;
    float* sorted = VORN_ALLOC_ARRAY(float, m_count);
    NVorn::MemCopy(sorted, m_times, sizeof(float) * m_count);
    // Nearest rank: with 250 frames and 99 percent, ceil(247.5) = 248, the 248th smallest time;
    // the clamp keeps rank in 1..m_count for percents at or below 0 or above 100.
    int rank = static_cast<int>(std::ceil(percent / 100.0 * m_count));
    if (rank < 1) rank = 1;
    if (rank > m_count) rank = m_count;
    // nth_element reorders a copy, leaving m_times in frame order as a const method must.
    std::nth_element(sorted, sorted + rank - 1, sorted + m_count);
    double value = sorted[rank - 1] * 1000.0;
    VORN_FREE(sorted);
    return value;
}

double CFrameStats::GetFramesPerSecond() const {
    // Frames over their summed draw time, not over wall time; 0 when nothing was counted.
    return m_total > 0 ? m_count / m_total : 0.0;
}

void CFrameStats::Log() const {
    char show[128] = "";
    // Both optional parts stay empty strings when there is nothing to add, so the line then ends
    // after the rate.
    if (m_showFirst >= 0) snprintf(show, sizeof(show), ", show time %.2f to %.2f s", m_showFirst, m_showLast);
    char after[128] = "";
    if (m_afterEnd)
        snprintf(after, sizeof(after), "; %d frames after the show's end at %.2f s not counted", m_afterEnd, m_showEnd);
    NVorn::LogFAt(NVorn::ELogLevel::Info, "[STATS] %d frames drawn, average %.2f ms, 99th percentile %.2f ms, %.1f frames/s%s%s\n", m_count,
                GetAverageMs(), GetPercentileMs(99), GetFramesPerSecond(), show, after);
}
