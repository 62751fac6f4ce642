// reload.h - live reload: the show is rebuilt when a file it read changes,
// and a rebuild that fails leaves the last good show running.
//
// Watches the script, its includes and every file the show's effects opened
// (CFileWatch). On a settled change the whole effect tree is built again
// from the script into a new demo system that shares the running clock,
// hooks and profiler, so the music and the fly camera go on undisturbed; the
// old tree is then freed. A rebuild fails when the script raises, or when it
// brings problems the last good load did not have (errors or warnings on the
// problem channel, parse warnings such as an unclosed block, blocks of
// unknown effects): the new tree is freed, the running one stays, and the
// error bar lists the new problems until a rebuild succeeds. Caches made
// from a changed source file are dropped first so the load rewrites them.
// Depends on: demo system, file watch, error bar, log, memory statistics.
#pragma once

#include "player/errorbar.h"
#include "player/filewatch.h"

#include <set>
#include <string>

class CDemoSystem;

class CLiveReload {
public:
    explicit CLiveReload(CErrorBar& bar) : m_bar(bar) {}
    // Frees the tree it built last, if that one still runs.
    ~CLiveReload();
    CLiveReload(const CLiveReload&) = delete;
    CLiveReload& operator=(const CLiveReload&) = delete;

    // Around the first load of the show: files opened and problems reported
    // in between are the base line.
    void BeginFirstLoad();
    void EndFirstLoad(CDemoSystem& demo);

    // Once per frame: polls the files (cheap between polls) and rebuilds on
    // a change. Returns the demo system to run from now on: current, or the
    // new one (current's effects are then freed; current itself is freed
    // when this module made it).
    CDemoSystem* Poll(CDemoSystem& current, double now);
    // Rebuilds now, whatever changed; same result as Poll.
    CDemoSystem* Rebuild(CDemoSystem& current, const char* why);

    int GetReloadCount() const { return m_reloads; }
    int GetFailureCount() const { return m_failures; }

private:
    void Retire(CDemoSystem& old);
    static void Collect(CDemoSystem& demo, CProblemList& problems);

    CErrorBar& m_bar;
    CFileWatch m_watch;
    CProblemList m_firstLoad;
    std::set<std::string> m_baseline; // located problems of the last good load
    CDemoSystem* m_owned = nullptr;   // the running show when this module built it
    int m_reloads = 0;
    int m_failures = 0;
};
