// effect_beam.cpp - "beam": records where a published transform is, every
// 0.01 s of local time, and draws the newest part of that path as two
// crossed ribbons with the fade texture, fading out behind the transform.
// Depends on: effect base, demo system (value look-ups, palette), device
// (textures, state), effect GL helpers, GLEW.
#include "effects/effect_beam.h"

#include "timeline/effect.h"
#include "effects/effect_gl.h"
#include "effects/effect_registry.h"

#include "timeline/demosystem.h"
#include "gfx/ogldevice.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

namespace {

const float kSegmentEpsilon = 1e-6f;

// Unit vector, or zero for a vector shorter than the segment epsilon.
CVector3 Unit(const CVector3& v) {
    float l = v.Length();
    return l >= kSegmentEpsilon ? v * (1.0f / l) : CVector3();
}

} // namespace

CMatrix4 BeamSegmentFrame(const CVector3& from, const CVector3& to) {
    CVector3 d = Unit(from - to);
    // Along the y axis the usual up gives no side: the z axis stands in, so
    // that a beam moving straight up or down still shows both ribbons.
    CVector3 up(0, 1, 0);
    if (d.Cross(up).Length() < kSegmentEpsilon) up = CVector3(0, 0, 1);
    CVector3 x = d.Cross(up);
    CVector3 y = x.Cross(d);
    CMatrix4 r;
    r[0] = x.x, r[1] = y.x, r[2] = -d.x;
    r[4] = x.y, r[5] = y.y, r[6] = -d.y;
    r[8] = x.z, r[9] = y.z, r[10] = -d.z;
    return CMatrix4::Translation(to.x, to.y, to.z) * r;
}

void CBeamHistory::Add(const CVector3& point) {
    m_points[m_total % kKept] = point;
    ++m_total;
    // Keeps the index meaningful on endless runs: only the position in the
    // ring and whether it is full matter.
    if (m_total >= 2 * kKept) m_total -= kKept;
}

const CVector3& CBeamHistory::GetPoint(int i) const {
    int first = m_total < kKept ? 0 : m_total % kKept;
    return m_points[(first + i) % kKept];
}

// The ribbons span the frame's side and up axes (its rotation rows), so both
// stay full width whichever way the path heads.
int CBeamHistory::BuildRibbons(float r, float g, float b, float scale, CBeamVertex* out) const {
    int n = GetCount();
    if (n < 4) return 0;
    int count = 0;
    float alpha = 1.0f;
    for (int k = n - 2; alpha > 0.025f && k >= 2; --k, alpha -= 0.025f) {
        CMatrix4 f1 = BeamSegmentFrame(GetPoint(k - 1), GetPoint(k));
        CMatrix4 f2 = BeamSegmentFrame(GetPoint(k - 2), GetPoint(k - 1));
        CVector3 c1 = f1.GetTranslation(), c2 = f2.GetTranslation();
        CVector3 g1 = Unit(CVector3(f1[1], f1[5], f1[9])) * scale, g2 = Unit(CVector3(f2[1], f2[5], f2[9])) * scale;
        CVector3 e1 = Unit(CVector3(f1[0], f1[4], f1[8])) * scale, e2 = Unit(CVector3(f2[0], f2[4], f2[8])) * scale;
        float older = alpha - 0.025f;
        auto put = [&](float s, float t, float a, const CVector3& p) {
            out[count++] = CBeamVertex{s, t, r, g, b, a, p.x, p.y, p.z};
        };
        put(0, 1, alpha, c1 - g1);
        put(1, 1, alpha, c1 + g1);
        put(1, 0, older, c2 + g2);
        put(0, 0, older, c2 - g2);
        put(0, 0, alpha, c1 - e1);
        put(1, 0, alpha, c1 + e1);
        put(1, 1, older, c2 + e2);
        put(0, 1, older, c2 - e2);
    }
    return count;
}

namespace {

class CEffect_Beam : public CEffect {
public:
    static const char* const kFadePath;

    ~CEffect_Beam() override { ReleaseTexture(m_fade); }

    void Init(CContainer& node) override {
        CEffect::Init(node);
        if (HaveGLContext()) {
            m_fade = g_device->LoadTexture(kFadePath);
            if (!m_fade) NVorn::LogF("[BEAM] Couldn't load '%s' (beam '%s')\n", kFadePath, name.CStr());
        }
        node.GetString("transform", m_transform, "");
        node.GetFloat("scale", m_scale, 0.0f);
        CVector4 c = owner->LookupColor("color", &node, 0, 1, 0, 1);
        m_r = c.x;
        m_g = c.y;
        m_b = c.z;
        m_a = c.w;
    }

    // Samples at most once a frame, when the local time has passed the next
    // sample time. Time running backwards (a seek, a chain starting over)
    // starts a new path: the old one lies in the future.
    void Update(float t, float a) override {
        CEffect::Update(t, a);
        if (m_history.GetTotal() > 0 && t < m_lastSample) {
            m_history.Clear();
            m_nextSample = 0;
        }
        if (m_nextSample < t) {
            m_nextSample = t + kSampleInterval;
            m_lastSample = t;
            CMatrix4 m;
            if (owner->LookupValue(m_transform, m_scratch) && m_scratch.GetKind() == CVariant::kMatrix) m = m_scratch.ToMatrix();
            m_history.Add(m.GetTranslation());
        }
    }

    void Render(float, float) override {
        int count = m_history.BuildRibbons(m_r, m_g, m_b, m_scale, m_vertices);
        if (count == 0 || !g_device) return;
        g_device->ResetState();
        // Ribbons have no back: they show from both sides.
        glDisable(GL_CULL_FACE);
        g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE);
        glDisable(GL_DEPTH_TEST);
        g_device->BindTexture(0, m_fade);
        if (m_fade) glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBegin(GL_QUADS);
        for (int i = 0; i < count; ++i) {
            const CBeamVertex& v = m_vertices[i];
            glColor4f(v.r, v.g, v.b, v.a);
            glTexCoord2f(v.s, v.t);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
    }

private:
    static constexpr float kSampleInterval = 0.01f;

    CBeamHistory m_history;
    float m_nextSample = 0;
    float m_lastSample = 0;
    float m_r = 0, m_g = 1, m_b = 0, m_a = 1; // alpha is not drawn
    float m_scale = 0;
    CTexture* m_fade = nullptr;
    NVorn::String m_transform;
    CVariant m_scratch;
    CBeamVertex m_vertices[CBeamHistory::kMaxVertices];
};

const char* const CEffect_Beam::kFadePath = "data/textures/fade.tga";

} // namespace

NVorn::CRegistered* NewEffect_Beam() { return VORN_NEW(CEffect_Beam); }
