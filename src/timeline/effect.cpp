// effect.cpp - the effect base: common keys, the time-key rules, the value
// table, and PrintInfo through the demo system's hooks.
// Depends on: container, variant, demo system (hooks), log.
#include "timeline/effect.h"

#include "timeline/demosystem.h"

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/func/growarray.h>

using NVorn::String;

CEffect::CEffect() {}

CEffect::~CEffect() {}

const char* CEffect::GetKeyword() const { return m_classEntry ? m_classEntry->keyword : ""; }

void CEffect::PrintInfo(float& y, int x) {
    CDemoHooks* hooks = owner ? owner->GetHooks() : nullptr;
    if (hooks) {
        String text = String::Formatted("%3.2f %3.2f %-8s   %s\n", localtime, amount, GetKeyword(), name.CStr());
        hooks->PrintInfo(*this, text, x, y);
    }
    y += 8;
}

void CEffect::SetValue(const char* valueName, const CVariant& value) {
    for (int i = 0; i < values.Count(); ++i) {
        if (values[i].name == valueName) {
            values[i].value = value;
            return;
        }
    }
    CValueEntry e;
    e.name = valueName;
    e.value = value;
    AddGrown(values, e);
}

void CEffect::ReserveValue(const char* valueName) {
    for (int i = 0; i < values.Count(); ++i) {
        if (values[i].name == valueName) return;
    }
    SetValue(valueName, CVariant());
}

bool CEffect::GetValue(const char* valueName, CVariant& out) {
    for (int i = 0; i < values.Count(); ++i) {
        if (values[i].name == valueName) {
            if (values[i].value.GetKind() == CVariant::kNone) return false; // reserved, not yet published
            out = values[i].value;
            return true;
        }
    }
    return false;
}

// "Given" means the value read is 0 or more.
bool ResolveEffectTimes(float& start, float& end, float& duration) {
    bool haveStart = start >= 0, haveEnd = end >= 0, haveDuration = duration >= 0;
    bool logged = false;
    if (haveStart && haveEnd) {
        if (haveDuration) {
            NVorn::LogAt(NVorn::ELogLevel::Warning, "SCRIPT: Start, end and duration specified. Using start and end times\n");
            logged = true;
        }
        duration = end - start;
        if (end < start) {
            NVorn::LogAt(NVorn::ELogLevel::Warning, "SCRIPT: End time is smaller then start time\n");
            logged = true;
        }
    } else if (haveStart) {
        if (haveDuration) {
            end = start + duration;
            duration = end - start;
        } else {
            end = start + kEndOfShow;
            duration = kEndOfShow;
        }
    } else if (haveEnd) {
        if (haveDuration) {
            start = end - duration;
        } else {
            start = 0;
            duration = end;
        }
    } else {
        start = 0;
        end = kEndOfShow;
        duration = kEndOfShow;
    }
    return logged;
}

void CEffect::Init(CContainer& node) {
    sourceFile = node.GetFile();
    sourceLine = node.GetLine();
    node.GetInt("prio", prio, 100);
    node.GetFloat("starttime", starttime, -1);
    node.GetFloat("duration", duration, -1);
    node.GetFloat("endtime", endtime, -1);
    node.GetString("name", name, "");
    // The fixed messages do not say which effect they are about: a second
    // line does, so an author can find it.
    bool allGiven = starttime >= 0 && endtime >= 0 && duration >= 0;
    bool backwards = starttime >= 0 && endtime >= 0 && endtime < starttime;
    if (ResolveEffectTimes(starttime, endtime, duration)) {
        NVorn::LogFAt(NVorn::ELogLevel::Warning, "SCRIPT:   (%s:%d, %s '%s')\n", sourceFile.CStr(), sourceLine,
                      GetKeyword(), name.CStr());
        if (allGiven) {
            NVorn::RecordProblem(NVorn::ESeverity::Warning, sourceFile.CStr(), sourceLine, node.GetColumn(),
                                 "starttime, endtime and duration are all given: the duration is ignored");
        }
        if (backwards) {
            NVorn::RecordProblem(NVorn::ESeverity::Warning, sourceFile.CStr(), sourceLine, node.GetColumn(),
                                 "endtime lies before starttime: the effect never runs");
        }
    }
    if (node.Find("passive")) {
        passive = true;
        starttime = -1;
        endtime = -1;
        duration = 0;
    }
    // Slots for the base values, unset until the first update publishes
    // them: an effect's first frame, however late in the show, then adds no
    // entries (a steady frame allocates nothing).
    ReserveValue("localtime");
    ReserveValue("amount");
}

void CEffect::Update(float t, float a) {
    SetValue("localtime", CVariant(t));
    SetValue("amount", CVariant(a));
}

void CEffect::Render(float, float) {}
