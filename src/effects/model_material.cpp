// model_material.cpp - a mesh's material from its script block: palette
// colour, texture and shader references, blending and depth writes.
// Depends on: container (typed readers), demo system (palette).
#include "effects/model_material.h"

#include "formats/model.h"
#include "script/container.h"
#include "timeline/demosystem.h"

void ReadMeshMaterial(CMesh& mesh, CContainer* node, const CDemoSystem& demo) {
    if (!node) return;
    mesh.m_color = demo.LookupColor("color", node, 0, 1, 0, 1);
    node->GetString("texture", mesh.m_texture, "");
    node->GetString("shader", mesh.m_shader, "");
    node->GetInt("blend", mesh.m_blend, 0);
    node->GetInt("zwrite", mesh.m_depthWrite, 1);
}
