// effect_light.cpp - "light" publishes the translation of a transform found
// by its full value path as "lightpos", for the effects that shade.
// Depends on: effect base, demo system (value look-ups).
#include "effects/effect_registry.h"

#include "timeline/demosystem.h"
#include "timeline/effect.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

namespace {

class CEffect_Light : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("transform", path, "");
        ReserveValue("lightpos"); // a slot for what Update publishes
    }

    // No base values: only "lightpos"; (0, 0, 0) when the path finds nothing.
    void Update(float, float) override {
        CVariant transform;
        if (owner) owner->LookupValue(path, transform);
        position = transform.ToMatrix().GetTranslation();
        SetValue("lightpos", CVariant(position));
    }

    NVorn::String path;
    CVector3 position;
};

} // namespace

NVorn::CRegistered* NewEffect_Light() { return VORN_NEW(CEffect_Light); }
