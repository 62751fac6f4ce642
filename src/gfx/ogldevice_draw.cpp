// ogldevice_draw.cpp - debug drawing: bitmap-font text, the reference grid,
// a frame's axes and single lines, in the current matrices.
//
// The font texture is a 16 x 16 grid of glyphs in code order, row by row from
// the top; glyphs are 16 units wide and the pen advances 6.
#include "gfx/ogldevice.h"

#include <vorn/base/sys.h>

#include <GL/glew.h>

#include <cstdarg>

namespace {

// One glyph quad at z = -1, for 2D use where y grows downwards.
void DrawGlyph(int code, float x, float y, float size) {
    int c = static_cast<signed char>(code);
    float u = static_cast<float>(c % 16) / 16.0f;
    float v = static_cast<float>(c / 16) / 16.0f;
    const float step = 1.0f / 16.0f;
    glTexCoord2f(u, v);
    glVertex3f(x, y, -1);
    glTexCoord2f(u + step, v);
    glVertex3f(x + size, y, -1);
    glTexCoord2f(u + step, v + step);
    glVertex3f(x + size, y + size, -1);
    glTexCoord2f(u, v + step);
    glVertex3f(x, y + size, -1);
}

} // namespace

// Formatted text in the font at (x, y); text past kMaxPrintText - 1 bytes is cut.
void COGLDevice::Print(const CTexture* font, float x, float y, const char* format, ...) {
    char text[kMaxPrintText];
    va_list args;
    va_start(args, format);
    NVorn::StrFormatV(text, sizeof(text), format, args);
    va_end(args);

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    BindTexture(0, font);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glColor4f(1, 1, 1, 1);
    for (const char* p = text; *p; ++p) {
        DrawGlyph(*p, x, y, 16);
        x += 6;
    }
    glEnd();
    glPopAttrib();
}

// Lines every 5 units from -100 to 95 on the planes selected by bits 1 (XZ),
// 2 (XY) and 4 (YZ); the XZ lines through the origin are brighter.
void COGLDevice::DrawGrid(int planes) {
    glUseProgramObjectARB(0);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINES);
    for (int i = 0; i < 40; ++i) {
        float a = static_cast<float>(-100 + 5 * i);
        if (planes & 1) {
            if (a == 0) glColor4f(0.5f, 0.5f, 0.5f, 1);
            else glColor4f(0.15f, 0.15f, 0.15f, 1);
            glVertex3f(-100, 0, a);
            glVertex3f(100, 0, a);
            glVertex3f(a, 0, -100);
            glVertex3f(a, 0, 100);
        }
        if (planes & 2) {
            glColor4f(0.4f, 0.15f, 0.15f, 1);
            glVertex3f(a, -100, 0);
            glVertex3f(a, 100, 0);
            glVertex3f(-100, a, 0);
            glVertex3f(100, a, 0);
        }
        if (planes & 4) {
            glColor4f(0.15f, 0.15f, 0.4f, 1);
            glVertex3f(0, a, -100);
            glVertex3f(0, a, 100);
            glVertex3f(0, -100, a);
            glVertex3f(0, 100, a);
        }
    }
    glEnd();
}

// The frame's x, y and z axes in red, green and blue from its translation.
void COGLDevice::DrawAxes(const CMatrix4& frame) {
    const float* m = frame.m;
    glBegin(GL_LINES);
    glColor4f(1, 0, 0, 1);
    glVertex3f(m[12], m[13], m[14]);
    glVertex3f(m[12] + m[0], m[13] + m[1], m[14] + m[2]);
    glColor4f(0, 1, 0, 1);
    glVertex3f(m[12], m[13], m[14]);
    glVertex3f(m[12] + m[4], m[13] + m[5], m[14] + m[6]);
    glColor4f(0, 0, 1, 1);
    glVertex3f(m[12], m[13], m[14]);
    glVertex3f(m[12] + m[8], m[13] + m[9], m[14] + m[10]);
    glEnd();
}

void COGLDevice::DrawLine(const CVector3& from, const CVector3& to, float red, float green, float blue, float alpha) {
    glBegin(GL_LINES);
    glColor4f(red, green, blue, alpha);
    glVertex3f(from.x, from.y, from.z);
    glVertex3f(to.x, to.y, to.z);
    glEnd();
}
