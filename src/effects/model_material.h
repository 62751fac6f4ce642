// model_material.h - a mesh's material from its script block.
// Depends on: model (mesh data), container, demo system (palette).
#pragma once

class CContainer;
class CDemoSystem;
class CMesh;

// Reads "color" (a palette entry's name; (0, 1, 0, 1) when the palette has no
// such entry), "texture", "shader", "blend" and "zwrite" from a node into the
// mesh. Nothing without a node.
void ReadMeshMaterial(CMesh& mesh, CContainer* node, const CDemoSystem& demo);
