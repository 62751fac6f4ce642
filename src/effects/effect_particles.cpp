// effect_particles.cpp - "particles": a cloud of camera-facing, additively
// blended squares from one particle system, emitted on the effect's local
// time, pushed by attractors and placed by the view matrix (or a published
// one). Emitter and attractor positions may follow published matrices.
// Depends on: effect base, demo system (value look-ups, view matrix,
// palette), particle system, container.
#include "timeline/effect.h"
#include "effects/effect_registry.h"
#include "effects/published.h"

#include "timeline/demosystem.h"
#include "effects/particles.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

namespace {

class CEffect_Particles : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        // Looked up once: the texture effect stands earlier in the script.
        NVorn::String texturePath;
        node.GetString("texture", texturePath, "");
        m_system.SetTexture(FindPublished<CTexture>(*this, "texture", texturePath, KeyLine(node, "texture")));
        node.GetString("transform", m_transform, "");
        node.GetString("extratransform", m_extraTransform, "");
        int maxParticles = 100;
        float rate = 10.0f, size = 1.0f, blendIn = 1.0f;
        node.GetInt("maxparticles", maxParticles, 100);
        node.GetFloat("particlespersec", rate, 10.0f);
        node.GetFloat("size", size, 1.0f);
        node.GetFloat("blendinmod", blendIn, 1.0f);
        if (maxParticles > CParticleSystem::kMaxParticles) {
            NVorn::LogF("[PARTICLES] %s:%d: maxparticles %d is more than %d: using %d\n", sourceFile.CStr(), sourceLine,
                        maxParticles, CParticleSystem::kMaxParticles, CParticleSystem::kMaxParticles);
        }
        m_system.Setup(maxParticles, rate, size);
        m_system.SetBlendInTime(blendIn);

        if (CContainer* attractors = node.Find("attractors")) {
            for (int i = 0; i < attractors->GetChildCount(); ++i)
                m_system.AddAttractor(CreateAttractor(*attractors->GetChild(i)));
        }
        // A later emitter replaces an earlier one: the joint emitter wins.
        if (CContainer* emitter = node.Find("emitter")) m_system.CreateEmitter(*emitter, *owner);
        if (CContainer* emitter = node.Find("jointemitter")) m_system.CreateJointEmitter(*emitter, *owner, this);
    }

    void Update(float t, float a) override {
        if (CParticleEmitter* emitter = m_system.GetEmitter()) {
            if (!emitter->positionModifier.IsEmpty()) {
                CMatrix4 m = MatrixAt(emitter->positionModifier);
                emitter->frame[12] = m[12];
                emitter->frame[13] = m[13];
                emitter->frame[14] = m[14];
            }
        }
        for (int i = 0; i < m_system.GetAttractorCount(); ++i) {
            CParticleAttractor* attractor = m_system.GetAttractor(i);
            if (!attractor->positionModifier.IsEmpty()) attractor->position = MatrixAt(attractor->positionModifier).GetTranslation();
        }
        CEffect::Update(t, a);
        CMatrix4 m = m_transform.IsEmpty() ? owner->GetViewMatrix() : MatrixAt(m_transform);
        if (!m_extraTransform.IsEmpty()) m = m * MatrixAt(m_extraTransform);
        m_system.Step(m, t);
    }

    void Render(float, float) override { m_system.Draw(); }

private:
    // A published matrix; the identity when it is missing or no matrix.
    // The scratch value keeps per-frame look-ups from allocating.
    CMatrix4 MatrixAt(const NVorn::String& path) {
        if (owner->LookupValue(path, m_scratch) && m_scratch.GetKind() == CVariant::kMatrix) return m_scratch.ToMatrix();
        return CMatrix4();
    }

    CParticleSystem m_system;
    NVorn::String m_transform;
    NVorn::String m_extraTransform;
    CVariant m_scratch;
};

} // namespace

NVorn::CRegistered* NewEffect_Particles() { return VORN_NEW(CEffect_Particles); }
