// ogldevice_state.cpp - vertex buffers, client arrays and the render-state
// helpers: blending, the clean slate every effect starts from, and the 2D
// screen projection (origin top left, y down).
#include "gfx/ogldevice.h"

#include <vorn/base/memorymanager.h>

#include <GL/glew.h>

// A static vertex buffer filled once; left bound to the array target.
CVertexBuffer* COGLDevice::CreateVertexBuffer(const void* data, int bytes) {
    CVertexBuffer* buffer = VORN_NEW(CVertexBuffer);
    buffer->name = 0;
    glGenBuffersARB(1, &buffer->name);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer->name);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, data, GL_STATIC_DRAW_ARB);
    return buffer;
}

void COGLDevice::DestroyVertexBuffer(CVertexBuffer* buffer) {
    if (!buffer) return;
    if (HasCurrentContext() && glDeleteBuffersARB) glDeleteBuffersARB(1, &buffer->name);
    VORN_DELETE(buffer);
}

bool COGLDevice::HasCurrentContext() {
    // Without a current context the GL dispatch answers null here.
    return glGetString(GL_VERSION) != nullptr;
}

CRenderTarget* COGLDevice::CreateRenderTarget(int width, int height) {
    if (!GLEW_VERSION_3_0 && !GLEW_ARB_framebuffer_object) return nullptr;
    CRenderTarget* target = VORN_NEW(CRenderTarget);
    target->width = width;
    target->height = height;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenRenderbuffers(1, &target->colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, target->colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &target->depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, target->depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &target->frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target->frameBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target->colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target->depthBuffer);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, previous);
    if (!complete) {
        DestroyRenderTarget(target);
        return nullptr;
    }
    return target;
}

void COGLDevice::DestroyRenderTarget(CRenderTarget* target) {
    if (!target) return;
    if (HasCurrentContext()) {
        glDeleteFramebuffers(1, &target->frameBuffer);
        glDeleteRenderbuffers(1, &target->colorBuffer);
        glDeleteRenderbuffers(1, &target->depthBuffer);
    }
    VORN_DELETE(target);
}

void COGLDevice::SetVertexPointer(const void* data, int size, int type, int stride) {
    glVertexPointer(size, type, stride, data);
    glEnableClientState(GL_VERTEX_ARRAY);
}

void COGLDevice::SetNormalPointer(const void* data, int type, int stride) {
    glNormalPointer(type, stride, data);
    glEnableClientState(GL_NORMAL_ARRAY);
}

void COGLDevice::SetColorPointer(const void* data, int size, int type, int stride) {
    glColorPointer(size, type, stride, data);
    glEnableClientState(GL_COLOR_ARRAY);
}

void COGLDevice::SetBlend(bool enable, int source, int destination) {
    if (enable) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    if (source != -1) glBlendFunc(source, destination);
}

// Every generic and fixed-function array off, pointers back to defaults.
void COGLDevice::ResetArrays() {
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS_ARB, &attributes);
    for (GLint i = 0; i < attributes; ++i) glDisableVertexAttribArrayARB(i);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glColorPointer(4, GL_FLOAT, 0, nullptr);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
}

// The clean slate effects draw from. Blend function, depth function, cull
// side, matrices and viewport are left as they are.
void COGLDevice::ResetState() {
    m_currentProgram = nullptr;
    glUseProgramObjectARB(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_ALPHA_TEST);
    SetLineWidth(1);
    for (int unit = 3; unit >= 0; --unit) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    ResetArrays();
}

void COGLDevice::SetLineWidth(float pixels) {
    float scale = m_height > 480 ? m_height / 480.0f : 1.0f;
    glLineWidth(pixels * scale);
}

// Screen space of width x height units, origin top left; the projection
// matrix stays selected.
void COGLDevice::Begin2D(float width, float height) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, height, 0, static_cast<double>(0.1f), 10);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// Depth test and culling stay off until the next ResetState.
void COGLDevice::End2D() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}
