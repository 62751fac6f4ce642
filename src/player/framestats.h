// framestats.h - frame times of a run, summarised at exit.
#pragma once

class CFrameStats {
public:
    CFrameStats() = default;
    ~CFrameStats();
    CFrameStats(const CFrameStats&) = delete;
    CFrameStats& operator=(const CFrameStats&) = delete;

    void AddFrame(double seconds);
    int GetFrames() const { return m_count; }
    double GetTotalSeconds() const { return m_total; }
    double GetAverageMs() const;
    // Nearest-rank 99th percentile: 99 % of the frames took at most this.
    double GetPercentileMs(double percent) const;
    double GetFramesPerSecond() const;
    // One "[STATS]" line.
    void Log() const;

private:
    float* m_times = nullptr; // seconds, tracked buffer doubling as it fills
    int m_count = 0;
    int m_capacity = 0;
    double m_total = 0;
};
