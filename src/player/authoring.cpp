// authoring.cpp - wiring reload, transport and overlay into the frame.
// Depends on: the tools it joins, the device, log.
#include "player/authoring.h"

#include "gfx/ogldevice.h"
#include "timeline/demosystem.h"

#include <vorn/base/log.h>

#include <cmath>

// The member list in authoring.h declares m_bar before m_live, so the error bar is constructed
// before the live reloader is given it here. Reload runs only in an active run without the
// noReload option.
CAuthoring::CAuthoring(const CPlayerOptions& options, bool active)
    : m_options(options), m_active(active), m_reload(active && !options.noReload), m_live(m_bar) {
    m_transport.SetKeysEnabled(active);
}

void CAuthoring::BeginLoad() {
    if (m_reload) m_live.BeginFirstLoad();
}

// Example: an inactive run returns -1. A named effect found at 12.3456 s gives llround(12345.6) =
// 12346 ms. An unknown name gives 0 and a warning. Without a name, startMs stays -1 unless the
// loop below replaces it.
int CAuthoring::EndLoad(CDemoSystem& demo) {
    if (!m_active) return -1;
    if (m_reload) m_live.EndFirstLoad(demo);
    int startMs = -1;
    if (m_options.seekName) {
        double seconds = 0;
        if (FindEffectStart(demo, m_options.seekName, &seconds)) {
            NVorn::LogFAt(NVorn::ELogLevel::Info, "[PLAYER] -seek %s: the effect starts at %.3f s\n", m_options.seekName, seconds);
            startMs = static_cast<int>(std::llround(seconds * 1000.0));
        } else {
            NVorn::LogFAt(NVorn::ELogLevel::Warning, "[PLAYER] -seek %s: no effect of that name; the show starts at 0 s\n", m_options.seekName);
            startMs = 0;
        }
    }
    if (m_options.loopEnd >= 0) {
        m_transport.SetLoop(m_options.loopStart, m_options.loopEnd);
        NVorn::LogFAt(NVorn::ELogLevel::Info, "[PLAYER] loop from %.3f s to %.3f s\n", m_options.loopStart, m_options.loopEnd);
        // A start inside the range stays; any other starts the loop.
        double from = startMs >= 0 ? startMs / 1000.0 : m_options.seek;
        if (from < m_options.loopStart || from >= m_options.loopEnd)
            startMs = static_cast<int>(std::llround(m_options.loopStart * 1000.0));
    }
    return startMs;
}

CDemoSystem* CAuthoring::BeforeUpdate(CDemoSystem* show, double now) {
    if (!m_active) return show;
    if (m_reload) {
        CDemoSystem* next = m_live.Poll(*show, now);
        // The reloader returns a different show after a reload; the overlay's state for the
        // previous show is dropped before the new one is used.
        if (next != show) {
            m_overlay.Forget();
            show = next;
        }
    }
    m_overlay.HandleKeys(*show, g_device->WasKeyPressed(kKeyF1));
    m_overlay.BeginFrame();
    m_transport.Frame(*show, *g_device);
    return show;
}

void CAuthoring::AfterRender(CDemoSystem& show, const CTexture* font) {
    if (!m_active) return;
    // The error bar is drawn after the overlay, so it lies on top of it.
    m_overlay.Draw(show, font, m_transport);
    CSize size = g_device->GetSize();
    m_bar.Draw(font, size.width, size.height);
}
