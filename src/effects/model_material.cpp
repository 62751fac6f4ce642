// model_material.cpp - a mesh's material from its script block: palette
// colour, texture and shader references, blending and depth writes.
// Depends on: container (typed readers), demo system (palette).
#include "formats/model.h"

#include "script/container.h"
#include "timeline/demosystem.h"

void CMesh::ReadMaterial(CContainer* node, const CDemoSystem& demo) {
    if (!node) return;
    m_color = demo.LookupColor("color", node, 0, 1, 0, 1);
    node->GetString("texture", m_texture, "");
    node->GetString("shader", m_shader, "");
    node->GetInt("blend", m_blend, 0);
    node->GetInt("zwrite", m_depthWrite, 1);
}
