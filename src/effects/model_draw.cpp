// model_draw.cpp - drawing a mesh's triangles from client arrays with its
// material state: colour, alpha blending when set, depth writes as set,
// both faces filled. Texture and program binding stay with the caller,
// which resolves the mesh's references through the demo system.
// Depends on: GLEW's GL header (entry points loaded by the device).
#include "formats/model.h"

#include <GL/glew.h>

void CMesh::Draw() const {
    int vertices = m_positions.Count();
    // An index past the arrays would make GL read outside them: such a mesh
    // (filled by hand, out of step) is not drawn.
    for (int i : m_indices)
        if (i < 0 || i >= vertices) return;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (vertices > 0) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, m_positions.Data());
    }
    if (m_texCoords.Count() >= vertices && m_texCoords.Count() > 0) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, m_texCoords.Data());
    }
    if (m_normals.Count() >= vertices && m_normals.Count() > 0) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, m_normals.Data());
    }
    glColor4f(m_color.x, m_color.y, m_color.z, m_color.w);
    if (m_blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glDepthMask(m_depthWrite ? GL_TRUE : GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (m_indices.Count() > 0 && vertices > 0)
        glDrawElements(GL_TRIANGLES, m_indices.Count(), GL_UNSIGNED_INT, m_indices.Data());
}
