// effect_bloom.cpp - "bloom": glow. The frame is squeezed into a 256 x 256
// corner, blurred there by the program in data/shaders/bloom.glsl in two
// separable 31-tap passes (horizontal, then vertical), and the blurred copy
// is added back over the unprocessed frame, stretched to full size by linear
// filtering. Frame copies read the frame the device renders into, whatever
// the window's size.
// Depends on: effect base, effect values (factor paths), device (textures,
// programs, state, 2D space, size), GLEW.
#include "timeline/effect.h"
#include "effects/effect_gl.h"
#include "effects/effect_registry.h"
#include "effects/effect_values.h"
#include "gfx/ogldevice.h"

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/image.h>

#include <GL/glew.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The glow programs are the same two files for every bloom of a show (one
// per section): each is compiled once and shared by the blooms alive at the
// time, and released with the last of them. A file that changed on disk
// since (an author editing it under live reload) is compiled anew for the
// blooms made from then on.
struct SSharedProgram {
    const char* path; // one of the constant paths below
    CProgram* program;
    int users;
    time_t modified;
    off_t size;
};
std::vector<SSharedProgram> g_sharedPrograms;

CProgram* AcquireProgram(const char* path) {
    struct stat info;
    bool known = stat(path, &info) == 0;
    for (SSharedProgram& shared : g_sharedPrograms) {
        if (known && !strcmp(shared.path, path) && shared.modified == info.st_mtime && shared.size == info.st_size) {
            ++shared.users;
            return shared.program;
        }
    }
    CProgram* program = g_device->LoadProgram(path);
    if (program && known) g_sharedPrograms.push_back(SSharedProgram{path, program, 1, info.st_mtime, info.st_size});
    return program;
}

void ReleaseSharedProgram(CProgram*& program) {
    if (!program) return;
    for (size_t i = 0; i < g_sharedPrograms.size(); ++i) {
        if (g_sharedPrograms[i].program != program) continue;
        if (--g_sharedPrograms[i].users == 0) {
            ReleaseProgram(program);
            g_sharedPrograms.erase(g_sharedPrograms.begin() + static_cast<long>(i));
        }
        program = nullptr;
        return;
    }
    ReleaseProgram(program);
}

// Side of the square the glow is computed at, in pixels.
const int kGlowSize = 256;
const int kTaps = 31;

class CEffect_Bloom : public CEffect {
public:
    static const char* const kBlurPath;
    static const char* const kPrePath;

    ~CEffect_Bloom() override {
        ReleaseTexture(m_downsampled);
        ReleaseTexture(m_frame);
        ReleaseSharedProgram(m_blur);
        ReleaseSharedProgram(m_pre);
    }

    void Init(CContainer& node) override {
        CEffect::Init(node);
        if (HaveGLContext()) {
            NVorn::CImage image;
            NVorn::CImage::CFormat rgba;
            rgba.Set(NVorn::CImage::CFormat::PRESET_RGBA8, 4, 4);
            image.Create(rgba);
            image.Clear(0);
            m_downsampled = MakeRenderTexture(image);
            m_frame = MakeRenderTexture(image);
            m_blur = AcquireProgram(kBlurPath);
            // Loaded for scripts that want it; the glow passes do not use it.
            m_pre = AcquireProgram(kPrePath);
            // Without the blur program the passes still run, fixed-function.
            if (!m_blur) NVorn::LogProblem(NVorn::ESeverity::Error, kBlurPath, 0, 0, "[BLOOM] Couldn't open '%s': the glow is not blurred\n", kBlurPath);
            if (!m_pre) NVorn::LogProblem(NVorn::ESeverity::Error, kPrePath, 0, 0, "[BLOOM] Couldn't open '%s'\n", kPrePath);
        }
        node.GetFloat("factor", m_factor, 1.0f);
        node.GetString("factorfrom", m_factorFrom, "");
        node.GetString("factormodifyer", m_factorModifier, "");
        m_effectiveFactor = m_factor;
        // 1 at the centre tap, halving every two taps; not normalised.
        for (int i = 0; i < kTaps; ++i) m_weights[i] = std::pow(2.0f, -std::fabs(float(i - 15)) / 2.0f);
    }

    void Update(float t, float a) override {
        CEffect::Update(t, a);
        m_effectiveFactor = m_factor;
        if (!m_factorFrom.IsEmpty()) m_effectiveFactor = LookupNumber(*this, "factorfrom", m_factorFrom, m_factor);
        if (!m_factorModifier.IsEmpty()) m_effectiveFactor *= LookupNumber(*this, "factormodifyer", m_factorModifier, 1.0f);
    }

    void Render(float, float) override {
        if (!m_frame || !m_downsampled) return;
        CSize size = g_device->GetSize();
        g_device->ResetState();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        g_device->BindTexture(0, m_frame);
        CopyFrameInto(m_frame, size.width, size.height);

        // The whole frame squeezed into the glow corner.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g_device->Begin2D(640, 480);
        g_device->SetBlend(false);
        g_device->BindTexture(0, m_frame);
        glViewport(0, 0, kGlowSize, kGlowSize);
        DrawFullScreenQuad();
        g_device->BindTexture(0, m_downsampled);
        CopyFrameInto(m_downsampled, kGlowSize, kGlowSize);

        // Two blur passes over the corner: horizontal, then vertical.
        g_device->UseProgram(m_blur);
        if (m_blur) {
            g_device->SetUniform(1, "factor", m_effectiveFactor);
            g_device->SetUniform(2, "scale", 1.0f / kGlowSize, 0);
            g_device->SetUniformArray(1, "pixelfactors", kTaps, m_weights);
        }
        for (int pass = 0; pass < 2; ++pass) {
            DrawFullScreenQuad();
            CopyFrameInto(m_downsampled, kGlowSize, kGlowSize);
            if (m_blur) g_device->SetUniform(2, "scale", 0, 1.0f / kGlowSize);
        }
        glViewport(0, 0, size.width, size.height);
        g_device->UseProgram(nullptr);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // The unprocessed frame back, then the glow added.
        g_device->SetBlend(false);
        g_device->BindTexture(0, m_frame);
        DrawFullScreenQuad();
        g_device->SetBlend(true, GL_ONE, GL_ONE);
        g_device->BindTexture(0, m_downsampled);
        DrawFullScreenQuad();
        g_device->End2D();
    }

private:
    // A render texture: linear filtering without mipmaps, clamped edges.
    static CTexture* MakeRenderTexture(const NVorn::CImage& image) {
        CTexture* texture = g_device->CreateTexture(image);
        if (!texture) return nullptr;
        texture->minFilter = GL_LINEAR;
        texture->magFilter = GL_LINEAR;
        texture->wrapS = GL_CLAMP;
        texture->wrapT = GL_CLAMP;
        return texture;
    }

    CTexture* m_downsampled = nullptr;
    CTexture* m_frame = nullptr;
    CProgram* m_blur = nullptr;
    CProgram* m_pre = nullptr;
    float m_factor = 1.0f;
    float m_effectiveFactor = 1.0f;
    NVorn::String m_factorFrom;
    NVorn::String m_factorModifier;
    float m_weights[kTaps];
};

const char* const CEffect_Bloom::kBlurPath = "data/shaders/bloom.glsl";
const char* const CEffect_Bloom::kPrePath = "data/shaders/bloom_pre.glsl";

} // namespace

NVorn::CRegistered* NewEffect_Bloom() { return VORN_NEW(CEffect_Bloom); }
