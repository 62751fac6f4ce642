// effect_grid.cpp - "grid": the device's reference grid on the ground plane
// (y = 0), lines every 5 units from -100 to 95, in the current camera.
// Depends on: effect base, device (state, grid drawing).
#include "timeline/effect.h"
#include "effects/effect_registry.h"

#include "gfx/ogldevice.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

namespace {

class CEffect_Grid : public CEffect {
public:
    void Render(float, float) override {
        g_device->ResetState();
        g_device->DrawGrid(1);
    }
};

} // namespace

NVorn::CRegistered* NewEffect_Grid() { return VORN_NEW(CEffect_Grid); }
