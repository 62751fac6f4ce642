// authoring.h - the author's tools of an interactive run in one place: live
// reload with its error bar, transport (pause, loop, jumps, -seek by name)
// and the F1 effect overlay. The frame loop calls it at three points; in
// capture and check runs it is inactive and every call does nothing, so no
// tool ever changes a captured frame.
// Depends on: options, demo system, reload, transport, overlay, error bar,
// the device (keys), screen hooks (font).
#pragma once

#include "player/errorbar.h"
#include "player/options.h"
#include "player/overlay.h"
#include "player/reload.h"
#include "player/transport.h"

class CDemoSystem;
struct CTexture;

class CAuthoring {
public:
    // active: a normal interactive run (not -capture, not -check).
    CAuthoring(const CPlayerOptions& options, bool active);

    // Around the show's first load.
    void BeginLoad();
    // Resolves -seek NAME and -loop against the loaded show; returns the
    // show time in milliseconds to start at, or -1 to keep -seek's number.
    int EndLoad(CDemoSystem& demo);

    // Before the demo system's Update: reload (the show to run from now on
    // is returned), keys, loop, overlay timing.
    CDemoSystem* BeforeUpdate(CDemoSystem* show, double now);
    // After the tree rendered, before the frame is shown.
    void AfterRender(CDemoSystem& show, const CTexture* font);
    // The frame's duration, for the overlay's graph.
    void AddFrame(double seconds) { m_overlay.AddFrame(seconds); }

    const CErrorBar& GetErrorBar() const { return m_bar; }

private:
    const CPlayerOptions& m_options;
    bool m_active;
    bool m_reload;
    CErrorBar m_bar;
    CLiveReload m_live;
    CTransport m_transport;
    COverlay m_overlay;
};
