// effect_particles.cpp - "particles": a cloud of camera-facing, additively
// blended squares from one particle system, emitted on the effect's local
// time, pushed by attractors and placed by the view matrix (or a published
// one). Emitter and attractor positions may follow published matrices.
//
// Caps: at most 1,000,000 particles (CParticleSystem::kMaxParticles), and
// particles x size^2 at most 100,000 square units (kMaxParticleArea): the
// cost of a frame is the area the squares cover, and the bundled show's
// clouds cover a few hundred. Past the area cap the particle count is
// lowered to fit, with a line at the effect's script line.
// Depends on: effect base, demo system (value look-ups, view matrix,
// palette), particle system, container, problem channel.
#include "timeline/effect.h"
#include "effects/effect_registry.h"
#include "effects/published.h"

#include "timeline/demosystem.h"
#include "effects/particles.h"
#include "timeline/history.h"

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

namespace {

const double kMaxParticleArea = 100000.0;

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
            NVorn::LogProblem(NVorn::ESeverity::Warning, sourceFile.CStr(), sourceLine, 0, "[PARTICLES] %s:%d: maxparticles %d is more than %d: using %d\n", sourceFile.CStr(), sourceLine,
                        maxParticles, CParticleSystem::kMaxParticles, CParticleSystem::kMaxParticles);
        }
        if (maxParticles > CParticleSystem::kMaxParticles) maxParticles = CParticleSystem::kMaxParticles;
        double area = static_cast<double>(maxParticles) * size * size;
        if (area > kMaxParticleArea) {
            int fit = static_cast<int>(kMaxParticleArea / (static_cast<double>(size) * size));
            if (fit < 1) fit = 1;
            NVorn::ReportProblem(NVorn::ESeverity::Warning, sourceFile.CStr(), sourceLine, 0,
                                 "particles: %d particles of size %g cover %.0f square units, more than the %.0f a "
                                 "frame can draw: using %d particles",
                                 maxParticles, size, area, kMaxParticleArea, fit);
            maxParticles = fit;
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
        // The state advances on the demo system's fixed step only; every
        // update places the quads for the frame's view.
        if (m_history.Restarted(*this)) m_system.Restart();
        if (owner->IsHistoryStep()) {
            CRandomScope scope(m_history.Stream(*this));
            m_system.Simulate(t);
        }
        m_system.BuildQuads(m);
    }

    void Render(float, float) override { m_system.Draw(); }

private:
    CEffectHistory m_history;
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
