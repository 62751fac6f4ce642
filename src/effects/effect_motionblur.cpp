// effect_motionblur.cpp - "motionblur": feedback blur. Each frame becomes 80 %
// of the accumulated history plus the new frame weighted by itself, and the
// result is kept as the next frame's history. The history starts black.
// Frame copies read the frame the device renders into, whatever the
// window's size.
// Depends on: effect base, device (textures, state, 2D space, size), GLEW.
#include "timeline/effect.h"
#include "timeline/history.h"
#include "effects/effect_gl.h"
#include "effects/effect_registry.h"
#include "gfx/ogldevice.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/image.h>

#include <GL/glew.h>

namespace {

// Share of the history kept in each frame.
const float kHistory = 0.8f;

class CEffect_MotionBlur : public CEffect {
public:
    ~CEffect_MotionBlur() override {
        ReleaseTexture(m_accumulation);
        ReleaseTexture(m_frame);
    }

    void Init(CContainer& node) override {
        CEffect::Init(node);
        if (!HaveGLContext()) return;
        NVorn::CImage image;
        NVorn::CImage::CFormat rgba;
        rgba.Set(NVorn::CImage::CFormat::PRESET_RGBA8, 4, 4);
        image.Create(rgba);
        image.Clear(0);
        m_accumulation = g_device->CreateTexture(image);
        m_frame = g_device->CreateTexture(image);
        if (m_accumulation) {
            m_accumulation->minFilter = GL_NEAREST;
            m_accumulation->magFilter = GL_NEAREST;
        }
        if (m_frame) {
            m_frame->minFilter = GL_NEAREST;
            m_frame->magFilter = GL_LINEAR;
        }
    }

    void Render(float, float) override {
        if (!m_accumulation || !m_frame) return;
        CSize size = g_device->GetSize();
        // A clean slate, so that state an earlier effect left (a program,
        // colour masks, alpha test) cannot spoil the mix.
        g_device->ResetState();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        g_device->BindTexture(0, m_frame);
        CopyFrameInto(m_frame, size.width, size.height);

        g_device->Begin2D(640, 480);
        glEnable(GL_TEXTURE_2D);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // The history at 80 %; a show that jumped back starts from black, as
        // at the first frame (a capture pre-rolls frames before its start).
        bool restarted = m_history.Restarted(*this);
        g_device->BindTexture(0, m_accumulation);
        g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE);
        if (!restarted) DrawFullScreenQuad(kHistory);
        // The new frame added, weighted by itself.
        g_device->BindTexture(0, m_frame);
        g_device->SetBlend(true, GL_SRC_COLOR, GL_ONE);
        DrawFullScreenQuad();
        g_device->End2D();

        g_device->BindTexture(0, m_accumulation);
        CopyFrameInto(m_accumulation, size.width, size.height);
    }

private:
    CTexture* m_accumulation = nullptr;
    CTexture* m_frame = nullptr;
    CEffectHistory m_history;
};

} // namespace

NVorn::CRegistered* NewEffect_MotionBlur() { return VORN_NEW(CEffect_MotionBlur); }
