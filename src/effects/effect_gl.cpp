// effect_gl.cpp - GL helpers shared by the drawing effects.
// Depends on: device records, GLEW, tracked memory.
#include "effects/effect_gl.h"

#include "gfx/ogldevice.h"

#include <vorn/base/memorymanager.h>

#include <GL/glew.h>

bool HaveGLContext() { return COGLDevice::HasCurrentContext(); }

// Destroys through the global device first, then nulls the caller's pointer, so a second release
// never reaches the freed record.
void ReleaseTexture(CTexture*& texture) {
    g_device->DestroyTexture(texture);
    texture = nullptr;
}

void ReleaseProgram(CProgram*& program) {
    g_device->DestroyProgram(program);
    program = nullptr;
}

void DrawFullScreenQuad(float alpha) {
    glColor4f(1, 1, 1, alpha);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(0, 0, -1);
    glTexCoord2f(1, 1);
    glVertex3f(640, 0, -1);
    glTexCoord2f(1, 0);
    glVertex3f(640, 480, -1);
    glTexCoord2f(0, 0);
    glVertex3f(0, 480, -1);
    glEnd();
}

void CopyFrameInto(CTexture* texture, int width, int height) {
    // A null texture copies nothing and changes nothing.
    if (!texture) return;
    // A matching size takes the in-place branch, e.g. 640 x 480 recorded and requested.
    if (texture->width == width && texture->height == height) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
        return;
    }
    // On a size change or first use, level 0 is defined anew and the new size recorded, so later
    // frames of that size take the in-place branch.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, width, height, 0);
    texture->width = width;
    texture->height = height;
}
