// effect_clear.cpp - "clear" fills the frame with a palette colour and clears
// depth; "palette" adds the named colours other effects' colour keys refer to.
// Depends on: effect base, demo system (palette), GL.
#include "effects/effect_registry.h"

#include "timeline/demosystem.h"
#include "timeline/effect.h"

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

namespace {

class CEffect_Clear : public CEffect {
public:
    // Colour: the palette entry named by "color"; opaque green without one.
    void Init(CContainer& node) override {
        CEffect::Init(node);
        CVector4 c = owner ? owner->LookupColor("color", &node, 0, 1, 0, 1) : CVector4(0, 1, 0, 1);
        r = c.x;
        g = c.y;
        b = c.z;
        a = c.w;
    }
    void Render(float, float) override {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    float r = 0, g = 1, b = 0, a = 1;
};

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
                    NVorn::LogProblem(NVorn::ESeverity::Warning, line->GetFile().CStr(), line->GetLine(), 0, "SCRIPT: %s:%d: palette colour '%s' has no value; skipped\n", line->GetFile().CStr(),
                                line->GetLine(), colourName.CStr());
                continue;
            }
            const CVariant& value = line->GetValue(1);
            CVector4 c = value.GetKind() == CVariant::kVector4 ? value.ToVector4() : CVector4(0, 0, 0, 0);
            owner->AddColor(colourName, c.x, c.y, c.z, c.w);
        }
    }
};

} // namespace

void RegisterEffect_clear() {
    NVorn::Register("CEffect_Clear", "clear", VORN_CLASS_FACTORY(CEffect_Clear));
    NVorn::Register("CEffect_Palette", "palette", VORN_CLASS_FACTORY(CEffect_Palette));
}
