// effect_texture_generated.cpp - "generatedcubemap": a group whose active
// children are rendered once per cube face, every frame, from a point that
// follows a published transform, into a cube map others find by name.
//
// Faces render into a face-sized off-screen target, so every face row is
// rendered (the 480-row frame cannot hold a 512-row face). The frame sees
// what it would see if the faces were drawn into its own lower-left corner:
// that corner is copied into the target before the first face and the last
// face (-Z) is copied back after, colour, depth and stencil. Without frame
// buffer objects the faces are drawn in the frame's corner itself.
// Depends on: group effect, demo system (value look-up), device (cube map,
// state, size), GLEW.
#include "effects/effect_texture.h"

#include "timeline/demosystem.h"
#include "effects/effect_gl.h"
#include "gfx/ogldevice.h"
#include "effects/published.h"

#include <vorn/base/log.h>
#include <vorn/base/sys.h>
#include <vorn/func/image.h>

#include <GL/glew.h>

namespace {

struct CFace {
    GLenum target;
    CVector3 direction;
    CVector3 up;
};

// The cube map convention of GL: looking along each axis with these up
// vectors, window right and up match the face's s and t.
const CFace kFaces[6] = {
    {GL_TEXTURE_CUBE_MAP_POSITIVE_X, CVector3(1, 0, 0), CVector3(0, -1, 0)},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, CVector3(-1, 0, 0), CVector3(0, -1, 0)},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, CVector3(0, 1, 0), CVector3(0, 0, 1)},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, CVector3(0, -1, 0), CVector3(0, 0, -1)},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, CVector3(0, 0, 1), CVector3(0, -1, 0)},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, CVector3(0, 0, -1), CVector3(0, -1, 0)},
};

// The cube sits this far above the transform's origin.
const float kEyeHeight = 5.0f;

} // namespace

CEffect_GeneratedCubeMap::~CEffect_GeneratedCubeMap() {
    ReleaseTexture(m_cube);
    g_device->DestroyRenderTarget(m_faceTarget);
}

void CEffect_GeneratedCubeMap::Init(CContainer& node) {
    CEffect_Group::Init(node);
    node.GetInt("texturesize", m_textureSize, 0);
    node.GetFloat("nearplane", m_near, 0);
    node.GetFloat("farplane", m_far, 0);
    node.GetString("transform", m_transformPath, "");
    if (!(m_near > 0) || !(m_far > m_near)) {
        NVorn::LogF("SCRIPT: %s:%d: generatedcubemap '%s' needs 0 < nearplane < farplane (has %g and %g): its faces "
                    "will show nothing\n",
                    sourceFile.CStr(), sourceLine, name.CStr(), m_near, m_far);
    }
    if (HaveGLContext()) {
        // The faces' first contents never show: every face is replaced by
        // the first render.
        NVorn::CImage faces[6];
        NVorn::CImage::CFormat rgba;
        rgba.Set(NVorn::CImage::CFormat::PRESET_RGBA8, 4, 4);
        for (int i = 0; i < 6; ++i) {
            faces[i].Create(rgba);
            faces[i].Clear(0);
        }
        m_cube = g_device->CreateCubeMap(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
        if (m_cube) {
            // Only level 0 is refreshed: no mipmap filtering.
            m_cube->minFilter = GL_NEAREST;
            m_cube->magFilter = GL_NEAREST;
        } else {
            NVorn::LogF("[TEXTURE] Couldn't create the cube map of generatedcubemap '%s'\n", name.CStr());
        }
        if (!CreateFaceTarget())
            NVorn::Log("[TEXTURE] No frame buffer objects: cube faces render in the frame's corner\n");
    }
    SetValue("", PublishedObject(m_cube));
}

bool CEffect_GeneratedCubeMap::CreateFaceTarget() {
    m_faceTarget = g_device->CreateRenderTarget(kFaceSize, kFaceSize);
    m_frameBuffer = m_faceTarget ? m_faceTarget->frameBuffer : 0;
    return m_faceTarget != nullptr;
}

void CEffect_GeneratedCubeMap::Update(float t, float a) {
    CEffect_Group::Update(t, a);
    // A path that names no matrix gives the identity.
    m_transform = m_transformPath.IsEmpty() ? CMatrix4() : owner->LookupValue(m_transformPath).ToMatrix();
}

void CEffect_GeneratedCubeMap::CopyCorner(unsigned from, unsigned to, bool withDepth) {
    CSize size = g_device->GetSize();
    int width = size.width < kFaceSize ? size.width : kFaceSize;
    int height = size.height < kFaceSize ? size.height : kFaceSize;
    glPushAttrib(GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    GLbitfield mask = GL_COLOR_BUFFER_BIT | (withDepth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, mask, GL_NEAREST);
    glPopAttrib();
}

void CEffect_GeneratedCubeMap::Render(float t, float a) {
    if (!m_cube) return;
    g_device->ResetState();
    CVector3 eye = m_transform.GetTranslation() + CVector3(0, kEyeHeight, 0);
    // A square 90-degree frustum: one face each.
    float side = m_near * NVorn::Tan(0.7853982f);
    CMatrix4 projection = CMatrix4::Frustum(m_near, m_far, side, -side, side, -side);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    GLint frame = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frame);
    // Depth and stencil copy only between buffers of the same format: the
    // device's frame and the face target both use packed 24/8.
    bool sameDepth = frame != 0 && static_cast<unsigned>(frame) == g_device->GetFrameBuffer();
    if (m_frameBuffer) CopyCorner(frame, m_frameBuffer, sameDepth);
    glViewport(0, 0, kFaceSize, kFaceSize);
    for (int i = 0; i < 6; ++i) {
        // Children that bind a frame buffer of their own restore the frame's.
        if (m_frameBuffer) glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
        g_device->ResetState();
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(CMatrix4::LookAt(eye, eye + kFaces[i].direction, kFaces[i].up).m);
        CEffect_Group::Render(t, a);
        if (m_frameBuffer) glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
        g_device->BindTexture(0, m_cube);
        glCopyTexImage2D(kFaces[i].target, 0, GL_RGBA, 0, 0, kFaceSize, kFaceSize, 0);
    }
    if (m_frameBuffer) {
        CopyCorner(m_frameBuffer, frame, sameDepth);
        glBindFramebuffer(GL_FRAMEBUFFER, frame);
    }

    g_device->ResetState();
    CSize size = g_device->GetSize();
    glViewport(0, 0, size.width, size.height);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
