// progressline.h - progress of long work (a capture, an export) on standard
// error: one line updated in place on a terminal (frames done of total,
// frames per second, time left), a plain line at every tenth otherwise.
// Depends on: the performance counter.
#pragma once

#include <cstdint>
#include <cstdio>

class CProgressLine {
public:
    // tag: the log tag, e.g. "[VIDEO]"; total: frames to do.
    CProgressLine(const char* tag, int total, FILE* out = stderr);
    // done frames finished so far.
    void Show(int done);
    // Ends an open terminal line.
    void End();

private:
    const char* m_tag;
    int m_total;
    FILE* m_out;
    bool m_terminal;
    uint64_t m_start;
    double m_lastShown = -1;
    int m_lastTenth = 0;
    bool m_lineOpen = false;
};
