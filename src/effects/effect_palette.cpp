// effect_palette.cpp - "palette": adds the named colours other effects'
// colour keys refer to.
// Depends on: effect base, demo system (palette), log.
#include "effects/effect_registry.h"

#include "timeline/demosystem.h"
#include "timeline/effect.h"

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

namespace {

class CEffect_Palette : public CEffect {
public:
    // Every line of the block is "name (r g b a)"; a colour of another kind
    // adds transparent black. Lines are appended, so an earlier palette wins
    // for a repeated name.
    void Init(CContainer& node) override {
        CEffect::Init(node);
        if (!owner) return;
        for (int i = 0; i < node.GetChildCount(); ++i) {
            CContainer* line = node.GetChild(i);
            if (line->GetValueCount() < 1) continue;
            NVorn::String colourName = line->GetValue(0).ToString();
            if (line->GetValueCount() < 2) {
                // A flag line such as "passive" belongs to the effect; any
                // other bare word is a colour without a value.
                if (colourName != "passive")
                    NVorn::LogProblem(NVorn::ESeverity::Warning, line->GetFile().CStr(), line->GetLine(), 0,
                                      "SCRIPT: %s:%d: palette colour '%s' has no value; skipped\n", line->GetFile().CStr(),
                                line->GetLine(), colourName.CStr());
                continue;
            }
            const CVariant& value = line->GetValue(1);
            CVector4 c = value.GetKind() == CVariant::kVector4 ? value.ToVector4() : CVector4(0, 0, 0, 0);
            owner->AddColor(colourName, c.x, c.y, c.z, c.w, line->GetFile().CStr(), line->GetLine());
        }
    }
};

} // namespace

NVorn::CRegistered* NewEffect_Palette() { return VORN_NEW(CEffect_Palette); }
