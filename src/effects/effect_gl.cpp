// effect_gl.cpp - GL helpers shared by the drawing effects.
// Depends on: device records, GLEW, tracked memory.
#include "effects/effect_gl.h"

#include "gfx/ogldevice.h"

#include <vorn/base/memorymanager.h>

#include <GL/glew.h>

bool HaveGLContext() {
    // Without a current context the GL dispatch answers null here.
    return glGetString(GL_VERSION) != nullptr;
}

void ReleaseTexture(CTexture*& texture) {
    if (!texture) return;
    if (HaveGLContext()) glDeleteTextures(1, &texture->name);
    VORN_DELETE(texture);
    texture = nullptr;
}

void ReleaseProgram(CProgram*& program) {
    if (!program) return;
    if (HaveGLContext() && glDeleteObjectARB) glDeleteObjectARB(program->handle);
    VORN_DELETE(program);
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
