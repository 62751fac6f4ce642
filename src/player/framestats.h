// framestats.h - frame times of a run, summarised at exit. Frames drawn
// after the show's end (the music over, nothing left on the timeline) are
// counted apart: they draw almost nothing and would flatter the rate.
#pragma once

class CFrameStats {
public:
    CFrameStats() = default;
    ~CFrameStats();
    CFrameStats(const CFrameStats&) = delete;
    CFrameStats& operator=(const CFrameStats&) = delete;

    void AddFrame(double seconds);
    // A frame of the show at showSeconds; one at or after showEnd (when
    // showEnd >= 0) is counted apart and leaves the figures alone.
    void AddShowFrame(double seconds, double showSeconds, double showEnd);
    int GetFramesAfterEnd() const { return m_afterEnd; }
    int GetFrames() const { return m_count; }
    double GetTotalSeconds() const { return m_total; }
    double GetAverageMs() const;
    // Nearest-rank 99th percentile: 99 % of the frames took at most this.
    double GetPercentileMs(double percent) const;
    double GetFramesPerSecond() const;
    // One "[STATS]" line, with the span of show time the counted frames
    // covered and the frames after the end when there were any.
    void Log() const;

private:
    float* m_times = nullptr; // seconds, tracked buffer doubling as it fills
    int m_count = 0;
    int m_capacity = 0;
    double m_total = 0;
    double m_showFirst = -1, m_showLast = -1; // show seconds of the counted frames
    int m_afterEnd = 0;
    double m_showEnd = -1;
};
