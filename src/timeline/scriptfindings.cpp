// scriptfindings.cpp - the demo system's findings about a script, handed to
// the problem channel: lines no effect read, effect blocks whose keyword has
// no class (with the closest keyword that has one), raised script errors.
// Depends on: demo system, class registry, problem channel, closest names.
#include "timeline/demosystem.h"

#include <vorn/base/problem.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/closename.h>

#include <sys/stat.h>

void CDemoSystem::ReportScriptFindings() const {
    for (int i = 0; i < m_unread.Count(); ++i) {
        const CScriptFinding& f = m_unread[i];
        NVorn::ReportProblem(NVorn::ESeverity::Warning, f.file.CStr(), f.line, f.column, "no effect reads '%s'",
                             f.text.CStr());
    }
    for (int i = 0; i < m_unknown.Count(); ++i) {
        const CScriptFinding& f = m_unknown[i];
        NVorn::CClosestName closest(f.text.CStr());
        for (NVorn::CClassEntry* e = NVorn::FirstClass(); e; e = e->next) closest.Offer(e->keyword);
        if (closest.Best().IsEmpty()) {
            NVorn::ReportProblem(NVorn::ESeverity::Warning, f.file.CStr(), f.line, f.column,
                                 "no effect class has the keyword '%s'", f.text.CStr());
        } else {
            NVorn::ReportProblem(NVorn::ESeverity::Warning, f.file.CStr(), f.line, f.column,
                                 "no effect class has the keyword '%s'; did you mean '%s'?", f.text.CStr(),
                                 closest.Best().CStr());
        }
    }
}

void CDemoSystem::RecordScriptError(const CScriptError& e) {
    NVorn::String message(e.Text());
    if (!e.detail.IsEmpty()) {
        message.Append(": ");
        message.Append(e.detail);
    }
    NVorn::RecordProblem(NVorn::ESeverity::Error, e.file.CStr(), e.line, e.column, message.CStr());
}

bool CDemoSystem::CheckScriptFile(const char* path) {
    struct stat info;
    if (!path || stat(path, &info) != 0) return true; // the open reports it
    if (!S_ISREG(info.st_mode)) {
        NVorn::ReportProblem(NVorn::ESeverity::Error, path, 0, 0, "the script is not a regular file");
        return false;
    }
    if (info.st_size == 0) NVorn::ReportProblem(NVorn::ESeverity::Warning, path, 0, 0, "the script is empty");
    return true;
}
