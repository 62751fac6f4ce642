// effect_shader.cpp - "shader": a passive resource that loads a GLSL program
// from data/ and publishes it under the empty value name (null when the file
// does not open).
// Depends on: effect base, device (programs), class registry.
#include "timeline/effect.h"
#include "effects/effect_gl.h"
#include "effects/effect_registry.h"
#include "effects/effect_texture.h"
#include "gfx/ogldevice.h"
#include "effects/published.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

namespace {

class CEffect_Shader : public CEffect {
public:
    ~CEffect_Shader() override { ReleaseProgram(m_program); }

    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("shaderfile", m_fileName, "");
        if (!m_fileName.IsEmpty() && HaveGLContext()) {
            NVorn::String path = NVorn::String::Formatted("data/%s", m_fileName.CStr());
            m_program = g_device->LoadProgram(path);
            // The loader is silent about a missing file; the author is told.
            if (!m_program) NVorn::LogF("[SHADER] Couldn't open '%s' (shader '%s')\n", path.CStr(), name.CStr());
        }
        SetValue("", PublishedObject(m_program));
        MakePassive(*this);
    }

private:
    NVorn::String m_fileName;
    CProgram* m_program = nullptr;
};

} // namespace

NVorn::CRegistered* NewEffect_Shader() { return VORN_NEW(CEffect_Shader); }
