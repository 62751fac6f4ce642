// trail_draw.cpp - the crack-path trails on the device: client arrays from
// the trail's buffers, its texture modulated by the vertex colours.
// Depends on: trail (data), the device (state, textures), GLEW.
#include "effects/trail_draw.h"

#include "formats/trail.h"
#include "gfx/ogldevice.h"

#include <GL/glew.h>

void DrawTrail(CTrail& trail) {
    if (trail.GetIndexCount() == 0 || !trail.IsBuilt()) return;
    trail.FillColors();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(trail.placement.m);
    g_device->SetVertexPointer(trail.GetVertex(0), 3, GL_FLOAT, 0);
    glTexCoordPointer(2, GL_FLOAT, 0, trail.GetTexCoord(0));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    g_device->SetColorPointer(trail.GetVertexColor(0), 4, GL_FLOAT, 0);
    g_device->BindTexture(0, trail.texture);
    if (trail.texture) glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDrawElements(GL_TRIANGLES, trail.GetIndexCount(), GL_UNSIGNED_INT, trail.GetIndices());
    g_device->ResetArrays();
    glPopMatrix();
}

void DrawTrails(CTrailSet& trails) {
    if (!g_device) return;
    g_device->ResetState();
    // The strips are flat decals: seen from above or below alike.
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0, -1000);
    for (int i = 0; i < trails.GetTrailCount(); ++i) DrawTrail(trails.GetTrail(i));
    glDisable(GL_POLYGON_OFFSET_FILL);
}
