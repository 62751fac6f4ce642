// effect_chain.cpp - groups that rewrite their children's times: a chain
// ends each child where the next one starts; a timed chain places children
// by its "part" lines.
// Depends on: effect group, container, class registry.
#include "effects/effect_group.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

class CEffect_Chain : public CEffect_Group {
public:
    // Children are expected in increasing start order; the last keeps its
    // own end.
    void Init(CContainer& node) override {
        CEffect_Group::Init(node);
        for (int i = 0; i + 1 < m_children.Count(); ++i) {
            CEffect* c = m_children[i];
            c->endtime = m_children[i + 1]->starttime;
            c->duration = c->endtime - c->starttime;
        }
    }
};

class CEffect_TimedChain : public CEffect_Group {
public:
    // "part name start a b": the named child starts at start and runs until
    // the next part's start (one second for the last one); a and b are read
    // and not used.
    void Init(CContainer& node) override {
        CEffect_Group::Init(node);
        CEffect* previous = nullptr;
        for (int i = 0; i < node.GetChildCount(); ++i) {
            CContainer* line = node.GetChild(i);
            if (line->GetChildCount() > 0 || !line->KeywordIs("part")) continue;
            NVorn::String partName;
            float start = 0, a = 0, b = 0;
            line->ReadVars("sfff", &partName, &start, &a, &b);
            CEffect* found = nullptr;
            for (int k = 0; k < m_children.Count() && !found; ++k) {
                if (m_children[k]->name == partName) found = m_children[k];
            }
            if (!found) continue;
            found->starttime = start;
            found->duration = 1;
            found->endtime = start + 1;
            if (previous) {
                previous->endtime = start;
                previous->duration = start - previous->starttime;
            }
            previous = found;
        }
    }
};

NVorn::CRegistered* NewEffect_Chain() { return VORN_NEW(CEffect_Chain); }
NVorn::CRegistered* NewEffect_TimedChain() { return VORN_NEW(CEffect_TimedChain); }
