// effect_picture.cpp - "picture": a coloured, optionally textured rectangle
// in the 640 x 480 screen space (origin top left), whose alpha may follow a
// number another effect publishes. Texture row 0 (the image's top row) lands
// at the rectangle's top.
// Depends on: effect base, demo system (palette, value look-up), device
// (state, 2D space, textures), GLEW.
#include "timeline/effect.h"
#include "effects/effect_gl.h"
#include "effects/effect_registry.h"
#include "effects/effect_values.h"
#include "effects/published.h"

#include "timeline/demosystem.h"
#include "gfx/ogldevice.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

#include <vector>

namespace {

class CEffect_Picture : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        CVector2 start, size;
        node.GetVec2("start", start, CVector2(0, 0));
        node.GetVec2("size", size, CVector2(0, 0));
        m_x0 = start.x;
        m_y0 = start.y;
        m_x1 = start.x + size.x;
        m_y1 = start.y + size.y;
        CVector4 c = owner->LookupColor("color", &node, 0, 1, 0, 1);
        m_r = c.x;
        m_g = c.y;
        m_b = c.z;
        m_a = c.w;
        // Looked up once: the texture effect stands earlier in the script.
        NVorn::String texturePath;
        node.GetString("texture", texturePath, "");
        m_texture = FindPublished<CTexture>(*this, "texture", texturePath, KeyLine(node, "texture"));
        node.GetString("alphacontrol", m_alphaControl, "");
        m_alpha = m_a;
        m_opaqueTexture = !m_texture || (HaveGLContext() && IsOpaque(m_texture));
    }

    void Update(float t, float a) override {
        CEffect::Update(t, a);
        if (!m_alphaControl.IsEmpty()) m_alpha = LookupNumber(*this, "alphacontrol", m_alphaControl, 1.0f) * m_a;
    }

    void Render(float, float) override {
        g_device->ResetState();
        g_device->Begin2D(640, 480);
        g_device->BindTexture(0, m_texture); // null: a flat rectangle
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // At full alpha over an opaque texture (or none) the blend would
        // give the source itself: the same pixels without reading the frame.
        if (m_opaqueTexture && m_alpha >= 1.0f) g_device->SetBlend(false);
        else g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glColor4f(m_r, m_g, m_b, m_alpha);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(m_x0, m_y0, -1);
        glTexCoord2f(1, 0);
        glVertex3f(m_x1, m_y0, -1);
        glTexCoord2f(1, 1);
        glVertex3f(m_x1, m_y1, -1);
        glTexCoord2f(0, 1);
        glVertex3f(m_x0, m_y1, -1);
        glEnd();
        g_device->End2D();
    }

private:
    // Whether every texel of the texture's first level has alpha 1: no alpha
    // channel, or one read back once at load that holds only 255.
    static bool IsOpaque(const CTexture* texture) {
        if (texture->target != GL_TEXTURE_2D || texture->width <= 0 || texture->height <= 0) return false;
        g_device->BindTexture(0, texture);
        GLint alphaBits = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
        if (alphaBits == 0) return true;
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        if (width <= 0 || height <= 0) return false;
        std::vector<unsigned char> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        for (unsigned char a : alpha) {
            if (a != 255) return false;
        }
        return true;
    }

    bool m_opaqueTexture = false;
    float m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
    float m_r = 0, m_g = 1, m_b = 0, m_a = 1;
    float m_alpha = 1;
    CTexture* m_texture = nullptr;
    NVorn::String m_alphaControl;
};

} // namespace

NVorn::CRegistered* NewEffect_Picture() { return VORN_NEW(CEffect_Picture); }
