// model_draw.cpp - drawing a mesh's triangles from client arrays with its
// material state: colour, alpha blending when set, depth writes as set,
// both faces filled. Texture and program binding stay with the caller,
// which resolves the mesh's references through the demo system.
// Depends on: GLEW's GL header (entry points loaded by the device).
#include "effects/model_draw.h"

#include "formats/model.h"

#include <GL/glew.h>

void DrawMesh(const CMesh& mesh) {
    int vertices = mesh.m_positions.Count();
    // An index past the arrays would make GL read outside them: such a mesh
    // (filled by hand, out of step) is not drawn.
    for (int i : mesh.m_indices)
        if (i < 0 || i >= vertices) return;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (vertices > 0) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, mesh.m_positions.Data());
    }
    if (mesh.m_texCoords.Count() >= vertices && mesh.m_texCoords.Count() > 0) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, mesh.m_texCoords.Data());
    }
    if (mesh.m_normals.Count() >= vertices && mesh.m_normals.Count() > 0) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, mesh.m_normals.Data());
    }
    glColor4f(mesh.m_color.x, mesh.m_color.y, mesh.m_color.z, mesh.m_color.w);
    if (mesh.m_blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glDepthMask(mesh.m_depthWrite ? GL_TRUE : GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (mesh.m_indices.Count() > 0 && vertices > 0)
        glDrawElements(GL_TRIANGLES, mesh.m_indices.Count(), GL_UNSIGNED_INT, mesh.m_indices.Data());
}
