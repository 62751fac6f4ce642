// transport.cpp - pause, loop and jumps on the show clock.
// Depends on: demo system, effect group, device keys, log.
#include "player/transport.h"

#include "effects/effect_group.h"
#include "gfx/device.h"
#include "timeline/demosystem.h"

#include <vorn/base/log.h>

#include <algorithm>
#include <cmath>

namespace {

// Seconds before the current time within which Page Up skips a start, so
// that pressing it just after a jump goes one chapter further back.
const double kPreviousSlack = 0.5;

// The clock counts milliseconds; the transport works in seconds.
double ClockSeconds(CDemoSystem& demo) { return demo.GetClock()->GetTimeMs() / 1000.0; }

// Searches depth first, testing a node's name before its children and the children in array order,
// so the first match in that order wins. offset is the show time of the parent's time base, and a
// match starts at offset plus its own starttime.
bool FindIn(CEffect& effect, const char* name, double offset, double* seconds) {
    if (effect.name == name) {
        *seconds = offset + effect.starttime;
        return true;
    }
    CEffect_Group* group = dynamic_cast<CEffect_Group*>(&effect);
    if (!group) return false;
    // The root group's own times are the show's.
    double inner = effect.owner && &effect == effect.owner->GetRoot() ? 0.0 : offset + effect.starttime;
    const NVorn::CDynamicArray<CEffect*>& children = group->GetChildren();
    for (int i = 0; i < children.Count(); ++i) {
        if (FindIn(*children[i], name, inner, seconds)) return true;
    }
    return false;
}

} // namespace

bool FindEffectStart(CDemoSystem& demo, const char* name, double* seconds) {
    // A null or empty name, or a show without a root, finds nothing.
    if (!demo.GetRoot() || !name || !*name) return false;
    return FindIn(*demo.GetRoot(), name, 0.0, seconds);
}

// Passive children and those starting at or after kEndOfShow are left out. Sorting first puts
// equal starts next to each other, so unique can remove the duplicates.
std::vector<double> TopLevelStarts(CDemoSystem& demo) {
    std::vector<double> starts;
    CEffect_Group* root = dynamic_cast<CEffect_Group*>(demo.GetRoot());
    if (!root) return starts;
    for (int i = 0; i < root->GetChildren().Count(); ++i) {
        CEffect* child = root->GetChildren()[i];
        if (!child->passive && child->starttime < kEndOfShow) starts.push_back(child->starttime);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

void CTransport::SetLoop(double start, double end) {
    m_loop = true;
    m_loopStart = start < 0 ? 0 : start;
    m_loopEnd = end;
}

// A key counts only while keys are enabled and only on the frame it was pressed.
bool CTransport::Pressed(CDevice& input, int key) { return m_keysEnabled && input.WasKeyPressed(key); }

// Asking for the state already in force changes nothing and logs nothing.
void CTransport::SetPaused(CDemoSystem& demo, bool paused) {
    if (paused == m_paused) return;
    m_paused = paused;
    demo.GetClock()->SetPaused(paused);
    NVorn::LogFAt(NVorn::ELogLevel::Info, "[PLAYER] %s at %.3f s\n", paused ? "paused" : "playing", ClockSeconds(demo));
}

void CTransport::Jump(CDemoSystem& demo, double seconds, const char* why) {
    if (seconds < 0) seconds = 0;
    // Negative targets clamp to 0, and the time rounds to the nearest millisecond.
    demo.GetClock()->SetTimeMs(static_cast<int>(std::llround(seconds * 1000.0)));
    NVorn::LogFAt(NVorn::ELogLevel::Info, "[PLAYER] %s: to %.3f s\n", why, seconds);
}

void CTransport::Frame(CDemoSystem& demo, CDevice& input) {
    if (!demo.IsStarted()) return; // the clock starts with the first Update
    double now = ClockSeconds(demo);
    if (Pressed(input, kKeySpace)) SetPaused(demo, !m_paused);
    if (Pressed(input, kKeyHome)) {
        // Home makes now the loop start. An existing loop end is kept only while it is still after
        // now; otherwise the loop runs to kEndOfShow.
        double end = m_loop && m_loopEnd > now ? m_loopEnd : kEndOfShow;
        SetLoop(now, end);
        NVorn::LogFAt(NVorn::ELogLevel::Info, "[PLAYER] loop from %.3f s\n", now);
    }
    if (Pressed(input, kKeyEnd)) {
        // End mirrors Home: an existing start before now is kept, else 0 is used. The show jumps
        // back at once, and now is updated so the checks below see the new time.
        double start = m_loop && m_loopStart < now ? m_loopStart : 0.0;
        SetLoop(start, now);
        NVorn::LogFAt(NVorn::ELogLevel::Info, "[PLAYER] loop from %.3f s to %.3f s\n", start, now);
        Jump(demo, start, "loop");
        now = start;
    }
    if (Pressed(input, kKeyDelete) && m_loop) {
        m_loop = false;
        NVorn::LogAt(NVorn::ELogLevel::Info, "[PLAYER] loop cleared\n");
    }
    bool previous = Pressed(input, kKeyPageUp);
    bool next = Pressed(input, kKeyPageDown);
    if (previous || next) {
        std::vector<double> starts = TopLevelStarts(demo);
        double target = -1;
        // Next takes the first start more than 1 ms after now. Previous takes the last start more
        // than kPreviousSlack before now, or 0 when there is none. Example: with starts 0, 20 and
        // 45 and now at 20.3, previous gives 0 and next gives 45.
        if (next) {
            for (double s : starts) {
                if (s > now + 0.001) {
                    target = s;
                    break;
                }
            }
        } else {
            target = 0;
            for (double s : starts) {
                if (s < now - kPreviousSlack) target = s;
            }
        }
        // Next with no later start leaves target at -1, so nothing jumps.
        if (target >= 0) {
            Jump(demo, target, next ? "next effect" : "previous effect");
            now = target;
        }
    }
    // A paused loop never wraps. The 1 ms tolerance keeps a time rounded just under the loop start
    // from jumping again.
    if (m_loop && !m_paused && (now >= m_loopEnd || now < m_loopStart - 0.001)) {
        // Before the start only when a jump left the range: the loop holds.
        Jump(demo, m_loopStart, "loop");
    }
}
