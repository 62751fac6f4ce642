// reload.cpp - rebuilding the show from its files while it plays.
// Depends on: demo system, file watch, error bar, log, memory manager, sys.
#include "player/reload.h"

#include "timeline/demosystem.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/math/random.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

CProblemRecord FromScriptError(const CScriptError& e) {
    CProblemRecord r;
    r.file = e.file.CStr();
    r.line = e.line;
    r.column = e.column;
    // A syntax error's text is the bare word "error": the detail says it all.
    std::string text = e.Text();
    if (e.detail.IsEmpty()) r.message = text;
    else if (text == "error") r.message = e.detail.CStr();
    else r.message = text + ": " + e.detail.CStr();
    return r;
}

} // namespace

CLiveReload::~CLiveReload() {
    if (m_owned) Retire(*m_owned);
}

void CLiveReload::BeginFirstLoad() {
    CFileWatch::Add(CDemoSystem::kDefaultScript);
    CFileWatch::StartRecording();
    m_firstLoad.Listen();
}

void CLiveReload::EndFirstLoad(CDemoSystem& demo) {
    m_firstLoad.Stop();
    Collect(demo, m_firstLoad);
    m_baseline.clear();
    for (const CProblemRecord& r : m_firstLoad.Get()) m_baseline.insert(r.Located());
    m_firstLoad.Clear();
    m_watch.Settle();
    NVorn::LogFAt(NVorn::ELogLevel::Info, "[RELOAD] watching %d files of the show for changes\n", m_watch.GetCount());
}

// Findings the demo system keeps instead of reporting them: parse warnings
// and blocks of unknown effects. Both mean the file is not what its author
// meant (a truncated file leaves a block open).
void CLiveReload::Collect(CDemoSystem& demo, CProblemList& problems) {
    for (int i = 0; i < demo.GetParseWarnings().Count(); ++i) {
        const CScriptFinding& f = demo.GetParseWarnings()[i];
        CProblemRecord r;
        r.severity = NVorn::ESeverity::Warning;
        r.file = f.file.CStr();
        r.line = f.line;
        r.message = f.text.CStr();
        problems.Add(r);
    }
    for (int i = 0; i < demo.GetUnknownEffects().Count(); ++i) {
        const CScriptFinding& f = demo.GetUnknownEffects()[i];
        CProblemRecord r;
        r.file = f.file.CStr();
        r.line = f.line;
        r.message = std::string("unknown effect '") + f.text.CStr() + "'";
        problems.Add(r);
    }
}

void CLiveReload::Retire(CDemoSystem& old) {
    old.ReleaseEffects();
    if (&old == m_owned) {
        VORN_DELETE(m_owned);
        m_owned = nullptr;
    }
}

CDemoSystem* CLiveReload::Poll(CDemoSystem& current, double now) {
    std::vector<std::string> changed;
    if (!m_watch.Poll(now, changed)) return &current;
    for (const std::string& path : changed) {
        if (path != CDemoSystem::kDefaultScript) DropCachesOf(path.c_str());
    }
    std::string why = changed[0];
    if (changed.size() > 1) why += " and " + std::to_string(changed.size() - 1) + " more";
    CDemoSystem* result = Rebuild(current, why.c_str());
    // The load may have rewritten caches and opened new files: the next
    // change is measured from what is on disk now.
    m_watch.Settle();
    return result;
}

CDemoSystem* CLiveReload::Rebuild(CDemoSystem& current, const char* why) {
    uint64_t start = NVorn::GetCounter();
    CDemoSystem* next = VORN_NEW(CDemoSystem);
    next->SetClock(current.GetClock());
    next->SetHooks(current.GetHooks());
    next->SetProfiler(current.GetProfiler());
    next->SetViewMatrix(current.GetViewMatrix());

    // The random patterns made at load (crackle branches, road pieces)
    // come out as in a fresh start of the show, not as a new variation.
    ResetRandom();
    CProblemList problems;
    problems.Listen();
    bool loaded = false;
    try {
        loaded = next->LoadScript(CDemoSystem::kDefaultScript);
    } catch (const CScriptError& e) {
        problems.Add(FromScriptError(e));
    } catch (const NVorn::CError& e) {
        CProblemRecord r;
        r.file = CDemoSystem::kDefaultScript;
        r.message = e.Text();
        problems.Add(r);
    }
    problems.Stop();
    Collect(*next, problems);
    if (!loaded && problems.Get().empty()) {
        CProblemRecord r;
        r.file = CDemoSystem::kDefaultScript;
        r.message = next->GetLoadError().IsEmpty() ? "the show did not load" : next->GetLoadError().CStr();
        problems.Add(r);
    }

    std::vector<std::string> fresh;
    for (const CProblemRecord& r : problems.Get()) {
        // A parse error reaches the list twice (the channel, then the
        // exception that stopped the load): the bar shows it once.
        std::string located = r.Located();
        if (r.severity >= NVorn::ESeverity::Warning && !m_baseline.count(located) &&
            std::find(fresh.begin(), fresh.end(), located) == fresh.end())
            fresh.push_back(located);
    }
    double ms = NVorn::CounterSeconds(start, NVorn::GetCounter()) * 1000.0;
    float showTime = current.GetShowTime();
    if (!loaded || !fresh.empty()) {
        ++m_failures;
        next->ReleaseEffects();
        VORN_DELETE(next);
        NVorn::LogFAt(NVorn::ELogLevel::Warning, "[RELOAD] '%s' changed but the show did not load (%d new problem%s): the last good show goes on\n", why,
                    static_cast<int>(fresh.size()), fresh.size() == 1 ? "" : "s");
        m_bar.Show(fresh);
        return &current;
    }

    ++m_reloads;
    next->MarkStarted();
    m_baseline.clear();
    for (const CProblemRecord& r : problems.Get()) m_baseline.insert(r.Located());
    Retire(current);
    m_owned = next;
    m_bar.Clear();
    NVorn::LogFAt(NVorn::ELogLevel::Info, "[RELOAD] '%s' changed: show %d reloaded at show time %.3f s in %.1f ms; %lld KiB in %d blocks live, "
                "%ld KiB resident\n",
                why, m_reloads, static_cast<double>(showTime), ms, NVorn::GetLiveBytes() / 1024, NVorn::GetLiveBlocks(),
                NVorn::GetResidentKiB());
    return next;
}
