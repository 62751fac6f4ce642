// effect_group.cpp - the group effect: children created from the script
// block, activated on the parent's clock, run in prio order.
// Depends on: effect, demo system, class registry.
#include "effects/effect_group.h"

#include "timeline/demosystem.h"
#include <vorn/func/growarray.h>

#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

void CEffect_Group::Init(CContainer& node) {
    CEffect::Init(node);
    // Parameter lines (no block) and empty blocks are never effects; block
    // lines whose keyword has no class are recorded by CreateEffect.
    for (int i = 0; i < node.GetChildCount(); ++i) {
        CContainer* child = node.GetChild(i);
        if (child->GetValueCount() < 1 || child->GetChildCount() < 1) continue;
        NVorn::String keyword = child->GetKeyword();
        CEffect* effect = owner->CreateEffect(keyword, *child);
        if (effect) AddGrown(m_children, effect);
    }
    // Room for every child at once: activation never grows the list.
    if (m_children.Count() > 0) m_active.Resize(m_children.Count());
}

void CEffect_Group::Update(float t, float a) {
    CEffect::Update(t, a);
    // Keeps its storage: the list is rebuilt every frame without allocating
    // once it has grown.
    m_active.SetCount(0);
    for (int i = 0; i < m_children.Count(); ++i) {
        CEffect* child = m_children[i];
        if (!child->IsActiveAt(t)) continue;
        child->localtime = t - child->starttime;
        child->amount = child->localtime / child->duration;
        // Before the first entry of greater prio: ascending prio, equal prio
        // in script order.
        int at = m_active.Count();
        while (at > 0 && m_active[at - 1]->prio > child->prio) --at;
        AddGrown(m_active, child);
        for (int k = m_active.Count() - 1; k > at; --k) m_active[k] = m_active[k - 1];
        m_active[at] = child;
    }
    CEffectProfiler* profiler = owner ? owner->GetProfiler() : nullptr;
    for (int i = 0; i < m_active.Count(); ++i) {
        CEffect* child = m_active[i];
        if (profiler) profiler->BeginUpdate(*child);
        child->Update(child->localtime, child->amount);
        if (profiler) profiler->EndUpdate(*child);
    }
}

void CEffect_Group::Render(float, float) {
    CEffectProfiler* profiler = owner ? owner->GetProfiler() : nullptr;
    for (int i = 0; i < m_active.Count(); ++i) {
        CEffect* child = m_active[i];
        if (profiler) profiler->BeginRender(*child);
        child->Render(child->localtime, child->amount);
        if (profiler) profiler->EndRender(*child);
    }
}

void CEffect_Group::PrintInfo(float& y, int x) {
    CEffect::PrintInfo(y, x);
    for (int i = 0; i < m_active.Count(); ++i) m_active[i]->PrintInfo(y, x + 32);
}

NVorn::CRegistered* NewEffect_Group() { return VORN_NEW(CEffect_Group); }
