// effect_group.h - CEffect_Group: an effect that holds child effects and runs
// the timeline over them (activity, local time, amount, prio order). Chains
// and timed chains are groups that rewrite their children's times.
// Depends on: effect, demo system.
#pragma once

#include "timeline/effect.h"

class CEffect_Group : public CEffect {
public:
    void PrintInfo(float& y, int x) override;
    // Creates a child effect from every child line that opens a non-empty
    // block and whose keyword has a class.
    void Init(CContainer& node) override;
    void Update(float localtime, float amount) override;
    void Render(float localtime, float amount) override;

    const NVorn::CDynamicArray<CEffect*>& GetChildren() const { return m_children; }
    // The children active in the last Update, in the order they run.
    const NVorn::CDynamicArray<CEffect*>& GetActive() const { return m_active; }

protected:
    NVorn::CDynamicArray<CEffect*> m_children; // also in the demo system's list
    NVorn::CDynamicArray<CEffect*> m_active;    // rebuilt every Update
};

