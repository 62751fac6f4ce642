// effect_bones.h - the GPU-skinned mesh family: "shadermesh" prepares an MD5
// mesh for skinning on the graphics card (joint-usage groups of at most 8
// joints, per-vertex weight streams, one interleaved vertex buffer) and
// "bones" poses a skeleton instance every frame and draws it through a
// shadermesh. This header exposes only the drawing path switch.
// Depends on: effect registry.
#pragma once

// How a shadermesh feeds its program: -1 (the default) by the GL vendor
// string (client arrays of "PosWeight%d" and "Joint%d" on a vendor string
// beginning with "ATI", else the vertex buffer's "PosWeight0".."PosWeight3",
// "Joints" and "Normal"); 0 always the vertex buffer; 1 always client arrays.
// For tests and for drivers that need the other path.
void SetShaderMeshArrayPath(int path);
