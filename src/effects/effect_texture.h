// effect_texture.h - the texture effects: shared textures and cube maps that
// other effects find by name. Texture, cube map and gits texture are passive
// resources; the generated cube map is a group whose children are rendered,
// every frame it is active, into the six faces of its cube map.
// Depends on: effect base, group effect, device (textures, frame buffers).
#pragma once

#include "effects/effect_group.h"
#include <vorn/math/vecmath.h>

#include <vorn/func/string.h>

struct CTexture;
struct CRenderTarget;

// Makes an effect a pure resource: never activated, found only by name.
void MakePassive(CEffect& effect);

class CEffect_GeneratedCubeMap : public CEffect_Group {
public:
    // Faces are always rendered at this size, whatever "texturesize" says.
    static const int kFaceSize = 512;

    ~CEffect_GeneratedCubeMap() override;
    void Init(CContainer& node) override;
    void Update(float localtime, float amount) override;
    // Renders the active children once per face instead of to the frame.
    void Render(float localtime, float amount) override;

    CTexture* GetCube() const { return m_cube; }
    int GetTextureSize() const { return m_textureSize; }
    // Whether faces render off-screen (false: in the frame's corner, when the
    // GL has no frame buffer objects).
    bool IsOffscreen() const { return m_frameBuffer != 0; }

private:
    bool CreateFaceTarget();
    // Copies the frame's lower-left face-sized corner between the frame and
    // the face target (colour, and depth/stencil when both are ours).
    void CopyCorner(unsigned from, unsigned to, bool withDepth);

    CTexture* m_cube = nullptr;
    int m_textureSize = 256; // read and kept; rendering uses kFaceSize
    float m_near = 0;
    float m_far = 0;
    NVorn::String m_transformPath;
    CMatrix4 m_transform;
    // The off-screen face target: colour plus packed depth and stencil.
    CRenderTarget* m_faceTarget = nullptr; // the faces' frame buffer, when the driver has them
    unsigned m_frameBuffer = 0;            // m_faceTarget's, 0 without one
};

