// demosystem.cpp - loading the script into the effect tree, effect creation
// through the registry, look-ups by name, the palette, and the frame on the
// show clock.
// Depends on: effect, container, class registry, show clocks, log, sys
// (counter).
#include "timeline/demosystem.h"

#include "timeline/showclocks.h"

#include <vorn/func/growarray.h>
#include "timeline/soundtrack.h"

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/func/classregistry.h>

#include <cmath>

using NVorn::String;

const char* const CDemoSystem::kDefaultScript = "data/script.txt";
const double CDemoSystem::kTickSeconds = 1.0 / 60.0;

CDemoSystem::CDemoSystem() {}

CDemoSystem::~CDemoSystem() {
    if (m_ownClock) VORN_DELETE(m_ownClock);
}

void CDemoSystem::ReleaseEffects() {
    for (int i = 0; i < m_effects.Count(); ++i) VORN_DELETE(m_effects[i]);
    m_effects.Clear();
    m_root = nullptr;
}

CShowClock* CDemoSystem::GetClock() {
    if (!m_clock) {
        m_ownClock = VORN_NEW(CCounterClock);
        m_clock = m_ownClock;
    }
    return m_clock;
}

bool CDemoSystem::Load(const char* scriptPath) {
    if (m_hooks) m_hooks->OnLoad(*this);
    return LoadScript(scriptPath);
}

bool CDemoSystem::LoadScript(const char* scriptPath) {
    m_loadError.Clear();
    CContainer root;
    if (!CheckScriptFile(scriptPath)) {
        m_loadError.Format("%s: the script is not a regular file", scriptPath);
        return false;
    }
    try {
        if (!root.ParseFile(scriptPath)) {
            NVorn::LogFAt(NVorn::ELogLevel::Error, "[DEMOSYS] Cannot open script '%s'\n", scriptPath);
            NVorn::RecordProblem(NVorn::ESeverity::Error, scriptPath, 0, 0, "cannot open the script");
            m_loadError.Format("%s: cannot open the script", scriptPath);
            return false;
        }
        return Build(root);
    } catch (const CScriptError& e) {
        m_loadError = e.Describe();
        if (!e.effect.IsEmpty()) {
            m_loadError.Append(String::Formatted(" (in effect '%s' named '%s')", e.effect.CStr(), e.effectName.CStr()));
        }
        throw;
    } catch (const NVorn::CError& e) {
        m_loadError.Format("%s: %s", scriptPath, e.Text());
        throw;
    }
}

bool CDemoSystem::Build(CContainer& root) {
    m_unread.Clear();
    m_unknown.Clear();
    m_warnings.Clear();
    m_effectCapReported = false;
    for (int i = 0; i < root.GetWarnings().Count(); ++i) AddGrown(m_warnings, root.GetWarnings()[i]);
    // The whole file is the block of an implicit root group.
    m_root = CreateEffect("group", root);
    if (!m_root) {
        NVorn::LogAt(NVorn::ELogLevel::Error, "[DEMOSYS] No class for 'group': the effect classes are not registered\n");
        m_loadError = "no class for 'group': the effect classes are not registered";
        return false;
    }
    ReadSoundtrack(root, m_soundtrack);
    root.CollectUnread(m_unread);
    ReportScriptFindings();
    if (m_hooks) m_hooks->OnBuilt(*this, root);
    m_started = false;
    m_tick = -1;
    ++m_generation;
    return true;
}

namespace {
// The name an effect's node gives, for messages about an effect whose Init
// failed before it read its name.
String NodeName(CContainer& node) {
    for (int i = 0; i < node.GetChildCount(); ++i) {
        CContainer* c = node.GetChild(i);
        if (c->KeywordIs("name") && c->GetValueCount() > 1) return c->GetValue(1).ToString();
    }
    return String();
}
} // namespace

CEffect* CDemoSystem::CreateEffect(const char* keyword, CContainer& node) {
    if (m_effects.Count() >= kMaxEffects) {
        // Reported once; the rest of the script's effects are left out.
        if (!m_effectCapReported)
            NVorn::ReportProblem(NVorn::ESeverity::Error, node.GetFile().CStr(), node.GetLine(), 0,
                                 "more than %d effects: this and every later effect is left out", kMaxEffects);
        m_effectCapReported = true;
        node.MarkUnknownEffect(); // its lines are not listed as unread: the one error covers them
        return nullptr;
    }
    uint64_t t0 = NVorn::GetCounter();
    NVorn::CRegistered* object = NVorn::CreateObject(keyword);
    CEffect* effect = dynamic_cast<CEffect*>(object);
    if (!effect) {
        // Keywords of other registered kinds ("imageformat") are no effects.
        if (object) VORN_DELETE(object);
        node.MarkUnknownEffect();
        CScriptFinding f;
        f.file = node.GetFile();
        f.line = node.GetLine();
        f.column = node.GetColumn();
        f.text = keyword;
        AddGrown(m_unknown, f);
        return nullptr;
    }
    effect->owner = this;
    try {
        effect->Init(node);
    } catch (CScriptError& e) {
        // The innermost effect names itself; enclosing groups pass it on.
        if (e.effect.IsEmpty()) {
            e.effect = keyword;
            e.effectName = effect->name.IsEmpty() ? NodeName(node) : effect->name;
        }
        if (!e.logged) {
            NVorn::LogFAt(NVorn::ELogLevel::Error, "SCRIPT: %s (in effect '%s' named '%s')\n", e.Describe().CStr(),
                          e.effect.CStr(), e.effectName.CStr());
            RecordScriptError(e);
            e.logged = true;
        }
        VORN_DELETE(effect);
        throw;
    } catch (const NVorn::CError& e) {
        // Raised without a location (an effect converting a value itself, a
        // format reader): located at the effect's own line.
        CScriptError located(e.Text(), node.GetFile(), node.GetLine(), 0, "");
        located.effect = keyword;
        located.effectName = effect->name.IsEmpty() ? NodeName(node) : effect->name;
        NVorn::LogFAt(NVorn::ELogLevel::Error, "SCRIPT: %s (in effect '%s' named '%s')\n", located.Describe().CStr(),
                      keyword, located.effectName.CStr());
        RecordScriptError(located);
        located.logged = true;
        VORN_DELETE(effect);
        throw located;
    }
    node.MarkRead();
    uint64_t t1 = NVorn::GetCounter();
    NVorn::LogF("[DEMOSYS] %f ms for %s\n", double(t1 - t0) / double(NVorn::GetFrequency()) * 1000.0, keyword);
    AddGrown(m_effects, effect);
    return effect;
}

void CDemoSystem::Update() {
    CShowClock* clock = GetClock();
    if (!m_started) {
        m_started = true;
        clock->Start();
    }
    if (m_hooks) m_hooks->OnUpdate(*this);
    m_showTime = static_cast<float>(clock->GetTimeMs() * 0.001);
    if (!m_root) return;
    if (m_fixedStep) RunTicks();
    m_root->localtime = m_showTime;
    m_root->amount = 0;
    m_root->Update(m_showTime, 0);
}

// Ticks up to the frame's time: a clock in whole milliseconds lands within
// half a millisecond of a tick it means to reach.
void CDemoSystem::RunTicks() {
    m_ticking = true;
    long long target = static_cast<long long>(std::floor((m_showTime + 0.0005) / kTickSeconds));
    if (target < m_tick) {
        ++m_generation;
        m_tick = -1;
    }
    m_inTick = true;
    long long first = m_tick;
    uint64_t t0 = NVorn::GetCounter();
    while (m_tick < target) {
        ++m_tick;
        float t = static_cast<float>(m_tick * kTickSeconds);
        m_root->localtime = t;
        m_root->amount = 0;
        m_root->Update(t, 0);
    }
    m_inTick = false;
    // A seek's catch-up, for whoever measures how long a jump takes.
    if (target - first > 30) {
        NVorn::LogF("[DEMOSYS] %lld steps of history to %.3f s in %.1f ms\n", target - first, m_showTime,
                    NVorn::CounterSeconds(t0, NVorn::GetCounter()) * 1000.0);
    }
}

void CDemoSystem::Render() {
    if (m_root) m_root->Render(m_root->localtime, m_root->amount);
    if (m_hooks) m_hooks->OnRender(*this);
}

int CDemoSystem::FindEffect(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < m_effects.Count(); ++i) {
        if (m_effects[i]->name == name) return i;
    }
    return -1;
}

bool CDemoSystem::LookupValue(const char* path, CVariant& out) const {
    if (!path) return false;
    // Split at the first '.': effect name before it, value name after (empty
    // without a dot: the effect's main object). Effects look values up every
    // frame, so the name is compared in place rather than copied.
    int dot = 0;
    while (path[dot] && path[dot] != '.') ++dot;
    const char* valueName = path[dot] ? path + dot + 1 : "";
    for (int i = 0; i < m_effects.Count(); ++i) {
        const String& name = m_effects[i]->name;
        if (name.Length() == dot && NVorn::StrCompareN(name.CStr(), path, dot) == 0) return m_effects[i]->GetValue(valueName, out);
    }
    return false;
}

CVariant CDemoSystem::LookupValue(const char* path) const {
    CVariant v;
    LookupValue(path, v);
    return v;
}

void CDemoSystem::AddColor(const char* name, float r, float g, float b, float a, const char* file, int line) {
    CPaletteEntry e;
    e.name = name;
    e.effectIndex = m_effects.Count();
    e.file = file;
    e.line = line;
    e.r = r;
    e.g = g;
    e.b = b;
    e.a = a;
    AddGrown(m_palette, e);
}

CVector4 CDemoSystem::LookupColor(const char* key, CContainer* node, float r, float g, float b, float a) const {
    String colorName(key);
    if (node && !node->GetString(key, colorName, "")) return CVector4(r, g, b, a);
    for (int i = 0; i < m_palette.Count(); ++i) {
        const CPaletteEntry& e = m_palette[i];
        if (e.name == colorName) return CVector4(e.r, e.g, e.b, e.a);
    }
    return CVector4(r, g, b, a);
}
