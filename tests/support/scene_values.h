// scene_values.h - test effects that publish what the scene and model
// effects would: "testscene" loads data/<file> as a LightWave scene and
// publishes the CScene as "sceneobj"; "testring" publishes a CModel of one
// flat square mesh of half size "size" (float, default 2.25) in the x-z
// plane, coloured "color" (vector4, default opaque white), under the empty
// value name.
#pragma once

// Registers both once (after RegisterEffectsForTests).
void RegisterSceneValueEffects();
