// effect_nullobj.cpp - "nullobj" draws the axes of a transform found by its
// full value path, in the current matrices and state.
// Depends on: effect base, demo system (value look-ups), the device.
#include "effects/effect_registry.h"

#include "timeline/demosystem.h"
#include "timeline/effect.h"
#include "gfx/ogldevice.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

namespace {

class CEffect_NullObj : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("transform", path, "");
    }
    // Publishes nothing, not even the base values.
    void Update(float, float) override {}
    void Render(float, float) override {
        CVariant transform;
        if (owner && owner->LookupValue(path, transform)) g_device->DrawAxes(transform.ToMatrix());
    }

    NVorn::String path;
};

} // namespace

NVorn::CRegistered* NewEffect_NullObj() { return VORN_NEW(CEffect_NullObj); }
