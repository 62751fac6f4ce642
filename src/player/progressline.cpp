// progressline.cpp - the progress line's two forms.
#include "player/progressline.h"

#include <vorn/base/sys.h>

#include <unistd.h>

CProgressLine::CProgressLine(const char* tag, int total, FILE* out)
    : m_tag(tag), m_total(total), m_out(out), m_terminal(isatty(fileno(out)) != 0), m_start(NVorn::GetCounter()) {}

// Rate is frames per second since construction, and time left is the remaining frames at that
// rate: 50 of 200 after 10 s gives 5 frames/s and 30 s, printed 0:30.
void CProgressLine::Show(int done) {
    double elapsed = NVorn::CounterSeconds(m_start, NVorn::GetCounter());
    double rate = elapsed > 0 ? done / elapsed : 0.0;
    double left = rate > 0 ? (m_total - done) / rate : 0.0;
    if (m_terminal) {
        // At most four times a second, and always for the last frame.
        if (done < m_total && elapsed - m_lastShown < 0.25) return;
        m_lastShown = elapsed;
        fprintf(m_out, "\r%s frame %d of %d, %.1f frames/s, %d:%02d left ", m_tag, done, m_total, rate,
                static_cast<int>(left) / 60, static_cast<int>(left) % 60);
        fflush(m_out);
        // The cursor now stays at the end of this line, so End must finish it with a newline.
        m_lineOpen = true;
        return;
    }
    // The product is computed as long long, so large counts cannot overflow, and a zero total
    // counts as done. Tenths only rise, so 0 % is never printed: 57 of 200 gives 570 / 200 = 2,
    // printed "20 %".
    int tenth = m_total > 0 ? static_cast<int>(static_cast<long long>(done) * 10 / m_total) : 10;
    if (tenth <= m_lastTenth) return;
    m_lastTenth = tenth;
    fprintf(m_out, "%s %d %% (frame %d of %d, %.1f frames/s, %d:%02d left)\n", m_tag, tenth * 10, done, m_total, rate,
            static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    fflush(m_out);
}

void CProgressLine::End() {
    if (m_lineOpen) fputc('\n', m_out);
    m_lineOpen = false;
}
