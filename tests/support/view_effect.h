// view_effect.h - "testview", a test effect that films the effects after it
// from a chosen eye: its Render loads a look-at view matrix ("eye", "target",
// "up" lines, vector3) into the model-view matrix and publishes it as
// "transform". Also the projection of the fixture's frames, for tests that
// compute where a world point lands in the 640 x 480 frame.
#pragma once

#include <vorn/math/vecmath.h>

// Registers "testview" once (after RegisterEffectsForTests).
void RegisterViewEffect();

// Frame pixel (x right, y down from the top row) of a world point under the
// fixture's projection and the given view; false behind the eye.
bool ProjectToFrame(const CMatrix4& view, const CVector3& world, float& x, float& y);
