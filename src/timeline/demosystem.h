// demosystem.h - CDemoSystem: the show. It loads the script, creates the
// effect tree through the class registry, keeps every effect in one list for
// look-ups by name, holds the palette and the view matrix, and each frame
// updates and renders the tree on the show clock.
//
// The device-dependent steps (font and test textures at load, seek keys,
// render-state reset and 2D overlay, the debug text of PrintInfo) run through
// CDemoHooks; without hooks the demo system runs fully without a device.
// The player starts the sound and gives the show its clock (the music);
// the demo system owns the effect tree.
//
// Caps: at most kMaxEffects (10,000) effects; every effect past it is left
// out with one error at its script line (the bundled show has a few hundred,
// and each effect holds its own buffers and draws every frame it is active).
// The script's own caps are in the parser (container_parser.cpp).
// Depends on: effect, container, show clock, class registry.
#pragma once

#include "script/container.h"
#include "timeline/effect.h"
#include "timeline/effectprofiler.h"
#include "timeline/showclock.h"
#include <vorn/math/vecmath.h>

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

class CDemoSystem;

// The places where the rendering device joins the demo system. All calls on
// the main thread; every default does nothing.
class CDemoHooks {
public:
    virtual ~CDemoHooks() {}
    // In Load, before the script is opened: the small font and the test
    // textures.
    virtual void OnLoad(CDemoSystem& demo) { (void)demo; }
    // In Update, after the music started and before the show time is read:
    // the debug seek keys (GetShowTime is still last frame's time; seek
    // through GetClock()->SetTimeMs).
    virtual void OnUpdate(CDemoSystem& demo) { (void)demo; }
    // In Render, after the effect tree rendered: state reset and 2D overlay.
    virtual void OnRender(CDemoSystem& demo) { (void)demo; }
    // In Load, once the effect tree is built from the parsed script and before
    // the script's tree is discarded: checks of the names the script gives.
    virtual void OnBuilt(CDemoSystem& demo, CContainer& root) {
        (void)demo;
        (void)root;
    }
    // The drawing of CEffect::PrintInfo: one formatted line of text at (x, y)
    // in screen space. The caller advances y.
    virtual void PrintInfo(CEffect& effect, const char* text, int x, float y) {
        (void)effect;
        (void)text;
        (void)x;
        (void)y;
    }
};

class CDemoSystem {
public:
    struct CPaletteEntry {
        NVorn::String name;
        float r, g, b, a;
        // Where it was defined: the palette effect's index in GetEffects()
        // (effects read their colours at creation, so one created before it
        // never sees it), and its script line.
        int effectIndex = -1;
        NVorn::String file;
        int line = 0;
    };

    static const char* const kDefaultScript;  // "data/script.txt"
    static const int kMaxEffects = 10000;

    CDemoSystem();
    // Releases the palette and the list's storage; the effects stay (they
    // live until the process ends). ReleaseEffects frees them for tools.
    ~CDemoSystem();
    CDemoSystem(const CDemoSystem&) = delete;
    CDemoSystem& operator=(const CDemoSystem&) = delete;

    // Start-up: the hooks' OnLoad, then LoadScript (the caller started the
    // sound library, if the show has sound). False when
    // the script cannot be opened or no effect classes are registered (one
    // log line, GetLoadError says why). Script errors raise (see LoadScript).
    bool Load(const char* scriptPath = kDefaultScript);
    // The script part of Load alone (no hooks): parse the file and
    // build the tree. Parse errors and "Variant type error" raise a
    // CScriptError after logging the located line; GetLoadError keeps the
    // same text.
    bool LoadScript(const char* scriptPath);
    // Builds the effect tree from a parsed root and records the findings
    // (unread lines, unknown effect blocks, parse warnings). False when
    // "group" has no class.
    bool Build(CContainer& root);

    // Creates, initialises and lists an effect of the class registered under
    // keyword; null (and a recorded finding) when there is none.
    CEffect* CreateEffect(const char* keyword, CContainer& node);

    void SetViewMatrix(const CMatrix4& m) { m_viewMatrix = m; }
    CMatrix4& GetViewMatrix() { return m_viewMatrix; }

    // One frame: Update (first call starts the clock), then Render.
    void Update();
    void Render();

    // Index of the first effect named name, -1 when none.
    int FindEffect(const char* name) const;
    // "effect.value", or "effect" for the value published under "".
    bool LookupValue(const char* path, CVariant& out) const;
    CVariant LookupValue(const char* path) const;

    // Called by a palette effect while it is created (it takes the next
    // index of GetEffects()); file and line locate the entry for messages.
    void AddColor(const char* name, float r, float g, float b, float a, const char* file = "", int line = 0);
    // The palette colour named by key itself (node null) or by node's key
    // parameter; the default when there is no such entry.
    CVector4 LookupColor(const char* key, CContainer* node, float r, float g, float b, float a) const;

    // The soundtrack the script names: data/ plus its top-level
    // `soundtrack "..."` line; empty when it names none (the player then
    // keeps its fixed soundtrack). Known after Build.
    const NVorn::String& GetScriptSoundtrack() const { return m_soundtrack; }

    // --- clock and hooks -------------------------------------------------------
    // The show clock (not owned). Without one, the first use creates a clock
    // on the performance counter (the player always sets the music's).
    void SetClock(CShowClock* clock) { m_clock = clock; }
    CShowClock* GetClock();
    void SetHooks(CDemoHooks* hooks) { m_hooks = hooks; }
    CDemoHooks* GetHooks() const { return m_hooks; }

    // --- fixed-step history (see timeline/history.h) ----------------------------
    // With the fixed step on (the player), Update first runs the tree at
    // every multiple of kTickSeconds of show time not yet run (the ticks),
    // then at the frame's own time. Effects whose look depends on the past
    // advance it in ticks only, drawing from random streams of their own; a
    // jump back starts the ticks over from 0 under a new generation. With it
    // off (tools, tests that drive effects frame by frame) every update is a
    // step and effects draw from the shared random stream.
    static const double kTickSeconds;
    void SetFixedStep(bool on) { m_fixedStep = on; }
    bool HasFixedStep() const { return m_fixedStep; }
    bool IsHistoryStep() const { return !m_ticking || m_inTick; }
    unsigned GetHistoryGeneration() const { return m_generation; }
    // Times every effect's work while set (not owned; null: no timing).
    void SetProfiler(CEffectProfiler* profiler) { m_profiler = profiler; }
    CEffectProfiler* GetProfiler() const { return m_profiler; }

    float GetShowTime() const { return m_showTime; }
    bool IsStarted() const { return m_started; }
    // A tree built while the show already runs (a reload) joins the running
    // clock instead of starting it again.
    void MarkStarted() { m_started = true; }
    CEffect* GetRoot() const { return m_root; }
    const NVorn::CDynamicArray<CEffect*>& GetEffects() const { return m_effects; }
    const NVorn::CDynamicArray<CPaletteEntry>& GetPalette() const { return m_palette; }

    // --- what a check of the script reports -----------------------------------
    // Lines no effect's reader looked at (a whole unread block once).
    const NVorn::CDynamicArray<CScriptFinding>& GetUnreadLines() const { return m_unread; }
    // Effect blocks whose keyword has no class (text: the keyword).
    const NVorn::CDynamicArray<CScriptFinding>& GetUnknownEffects() const { return m_unknown; }
    // Warnings of the parse (truncations, stray braces, missing includes...).
    const NVorn::CDynamicArray<CScriptFinding>& GetParseWarnings() const { return m_warnings; }
    // The last failure of Load, located ("data/script.txt:12:7: error: ...");
    // empty after a successful load.
    const NVorn::String& GetLoadError() const { return m_loadError; }

    // Destroys every effect and forgets the tree: for tools and tests only;
    // the player never releases effects.
    void ReleaseEffects();

private:
    // A script that is there but no regular file is an error (false), an
    // empty one a warning; both through the problem channel.
    static bool CheckScriptFile(const char* path);
    // Unread lines and unknown effect keywords, through the problem channel.
    void ReportScriptFindings() const;
    // A raised script error, as a located problem (its log line is written).
    static void RecordScriptError(const CScriptError& e);

    NVorn::CDynamicArray<CEffect*> m_effects;
    CEffect* m_root = nullptr;
    NVorn::CDynamicArray<CPaletteEntry> m_palette;
    CMatrix4 m_viewMatrix;
    bool m_started = false;
    bool m_effectCapReported = false; // the effect cap was reported this load
    float m_showTime = 0;
    void RunTicks();
    long long m_tick = -1; // the last tick run
    unsigned m_generation = 1;
    bool m_fixedStep = false;
    bool m_ticking = false;
    bool m_inTick = false;

    CShowClock* m_clock = nullptr;
    CShowClock* m_ownClock = nullptr;
    CDemoHooks* m_hooks = nullptr;
    CEffectProfiler* m_profiler = nullptr;
    NVorn::CDynamicArray<CScriptFinding> m_unread;
    NVorn::CDynamicArray<CScriptFinding> m_unknown;
    NVorn::CDynamicArray<CScriptFinding> m_warnings;
    NVorn::String m_loadError;
    NVorn::String m_soundtrack;
};
