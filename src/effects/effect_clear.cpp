// effect_clear.cpp - "clear" fills the frame with a palette colour and clears
// depth.
// Depends on: effect base, demo system (palette), GL.
#include "effects/effect_registry.h"

#include "timeline/demosystem.h"
#include "timeline/effect.h"

#include <vorn/base/memorymanager.h>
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

} // namespace

NVorn::CRegistered* NewEffect_Clear() { return VORN_NEW(CEffect_Clear); }
