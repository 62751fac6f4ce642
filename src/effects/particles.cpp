// particles.cpp - the particle pool, its emitters and attractors, the Euler
// step and the one-call draw.
// Depends on: particles.h, demo system, container, md5 skeleton (the joint
// emitter's pose), random, the device, GLEW.
#include "effects/particles.h"

#include "script/container.h"
#include "timeline/demosystem.h"
#include "effects/published.h"
#include "formats/md5skeleton.h"
#include "gfx/ogldevice.h"
#include <vorn/math/random.h>

#include <vorn/base/memorymanager.h>

#include <GL/glew.h>

#include <cmath>

namespace {

// Whether path names a published value of that variant kind.
bool HasValue(const CDemoSystem& demo, const char* path, int kind) {
    CVariant value;
    return demo.LookupValue(path, value) && value.GetKind() == kind;
}

} // namespace

// --- emitters -----------------------------------------------------------------

void CParticleEmitter::Init(CContainer& node, CDemoSystem& demo) {
    CVector3 position;
    node.GetVec3("position", position, CVector3(0, 0, 0));
    frame = CMatrix4::Translation(position.x, position.y, position.z);
    node.GetString("positionmodifier", positionModifier, "");
    node.GetFloat("lifetime", lifetime, 5.0f);
    node.GetFloat("lifetimemodifier", lifetimeModifier, 1.0f);
    node.GetVec3("posmodifier", posModifier, CVector3(0, 0, 0));
    node.GetVec3("basevelocity", baseVelocity, CVector3(0, 0, 0));
    node.GetVec3("velmodifier", velModifier, CVector3(0, 0, 0));
    node.GetFloat("rotspeed", rotSpeed, 0.0f);
    node.GetFloat("rotspeedmodifier", rotSpeedModifier, 0.0f);
    CVector4 c = demo.LookupColor("color", &node, 1, 1, 1, 1);
    color[0] = c.x;
    color[1] = c.y;
    color[2] = c.z;
    color[3] = c.w;
}

// Velocity, colour, life and rotation speed from the three jitter draws; the
// rotation speed takes a fourth draw, and a non-zero speed a fifth one whose
// value is dropped (the system starts every particle unrotated).
void CParticleEmitter::EmitCommon(CParticle& p, float r1, float r2, float r3) {
    p.velocity = baseVelocity + CVector3(r1 * velModifier.x, r2 * velModifier.y, r3 * velModifier.z);
    for (int i = 0; i < 4; ++i) {
        p.color[i] = color[i];
        p.baseColor[i] = color[i];
    }
    p.life = lifetime + r1 * lifetimeModifier;
    p.rotationSpeed = rotSpeed + (RandomFloat() - 0.5f) * rotSpeedModifier;
    if (p.rotationSpeed != 0.0f) RandomFloat();
}

void CParticleEmitter::Emit(CParticle& p) {
    float r1 = RandomFloat() - 0.5f;
    float r2 = RandomFloat() - 0.5f;
    float r3 = RandomFloat() - 0.5f;
    p.position = frame.TransformPoint(CVector3(r1 * posModifier.x, r2 * posModifier.y, r3 * posModifier.z));
    p.previousPosition = p.position;
    EmitCommon(p, r1, r2, r3);
}

// The look-ups are made once: the skeletal effects stand earlier in the
// script and publish objects that live as long as they do.
void CJointEmitter::Init(CContainer& node, CDemoSystem& demo) {
    CParticleEmitter::Init(node, demo);
    node.GetString("joint", jointName, "");
    node.GetString("bones", bonesName, "");
    node.GetString("animseq", animationName, "");
    // An emitter made outside an effect (tools, tests) reads as an unnamed one.
    CEffect standIn;
    standIn.owner = &demo;
    CEffect& who = reader ? *reader : standIn;
    skeletonInstance = nullptr;
    hasBoneTransforms = hasJointVelocity = false;
    if (!bonesName.IsEmpty()) {
        skeletonInstance = FindPublished<const CSkeletonInstance>(
            who, "bones", NVorn::String::Formatted("%s.skelinst", bonesName.CStr()), KeyLine(node, "bones"));
        hasBoneTransforms =
            HasValue(demo, NVorn::String::Formatted("%s.bonestrans", bonesName.CStr()), CVariant::kMatrix);
        hasJointVelocity = HasValue(demo, NVorn::String::Formatted("%s.velocity", bonesName.CStr()), CVariant::kVector3);
    }
    jointIndex = -1;
    const CMD5Anim* animation = FindPublished<const CMD5Anim>(who, "animseq", animationName, KeyLine(node, "animseq"));
    if (animation) jointIndex = animation->FindJoint(jointName);
}

// Without a usable joint the slot keeps the position it has. The joint index
// comes from the animation, so it is checked against the pose it reads.
void CJointEmitter::Emit(CParticle& p) {
    float r1 = RandomFloat() - 0.5f;
    float r2 = RandomFloat() - 0.5f;
    float r3 = RandomFloat() - 0.5f;
    const CSkeletonInstance* pose = skeletonInstance;
    if (jointIndex != -1 && hasBoneTransforms && pose && jointIndex >= 0 && jointIndex < pose->m_world.Count()) {
        p.position = pose->m_world[jointIndex].GetTranslation() +
                     CVector3(r1 * posModifier.x, r2 * posModifier.y, r3 * posModifier.z);
        p.previousPosition = p.position;
    }
    EmitCommon(p, r1, r2, r3);
}

void CParticleAttractor::Apply(CParticle& p, float dt) {
    p.velocity += force * dt;
}

CParticleAttractor* CreateAttractor(CContainer& line) {
    CParticleAttractor* attractor = VORN_NEW(CParticleAttractor);
    NVorn::String kind = line.GetValue(0).ToString();
    if (kind == "gravity") {
        // Far below: a direction more than a place.
        attractor->position = CVector3(0, -10000000.0f, 0);
        line.GetVec3("force", attractor->force, CVector3(0, 0, 0));
    } else if (kind == "ball") {
        CVector3 force;
        line.GetVec3("position", attractor->position, CVector3(0, 0, 0));
        line.GetVec3("force", force, CVector3(0, 0, 0));
        attractor->force = CVector3(force.x, force.x, force.x);
        line.GetFloat("falloff", attractor->falloff, 0.0f);
    }
    line.GetString("positionmodifier", attractor->positionModifier, "");
    return attractor;
}

// --- the system -------------------------------------------------------------------

CParticleSystem::~CParticleSystem() {
    SetEmitter(nullptr);
}

void CParticleSystem::SetEmitter(CParticleEmitter* emitter) {
    if (m_emitter) VORN_DELETE(m_emitter);
    m_emitter = emitter;
}

void CParticleSystem::Release() {
    m_pool.Clear();
    m_freeStack.Clear();
    m_live.Clear();
    m_vertices.Clear();
    m_texCoords.Clear();
    m_colors.Clear();
    m_indices.Clear();
    m_capacity = 0;
    m_freeTop = -1;
}

bool CParticleSystem::Setup(int maxParticles, float rate, float size) {
    Release();
    m_size = size;
    if (maxParticles > kMaxParticles) maxParticles = kMaxParticles;
    m_capacity = maxParticles;
    if (m_capacity < 1) {
        m_capacity = 0;
        return false;
    }
    m_rate = rate;
    m_lastUpdate = 0;
    m_lastEmission = 0;
    m_pool.SetCount(m_capacity);
    m_freeStack.SetCount(m_capacity);
    for (int i = 0; i < m_capacity; ++i) m_freeStack[i] = i;
    m_freeTop = m_capacity - 1;
    // The live list never holds more than the pool: sized now, a step never
    // allocates.
    m_live.Resize(m_capacity);
    m_vertices.SetCount(m_capacity * 4 * 3, 0.0f);
    m_texCoords.SetCount(m_capacity * 4 * 2, 0.0f);
    m_colors.SetCount(m_capacity * 4 * 4, 1.0f);
    m_indices.SetCount(m_capacity * 6, 0u);
    static const float kCorners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < m_capacity; ++i)
        for (int k = 0; k < 8; ++k) m_texCoords[i * 8 + k] = kCorners[k];
    return true;
}

void CParticleSystem::CreateEmitter(CContainer& node, CDemoSystem& demo) {
    CParticleEmitter* emitter = VORN_NEW(CParticleEmitter);
    emitter->Init(node, demo);
    SetEmitter(emitter);
}

void CParticleSystem::CreateJointEmitter(CContainer& node, CDemoSystem& demo, CEffect* reader) {
    CJointEmitter* emitter = VORN_NEW(CJointEmitter);
    emitter->reader = reader;
    emitter->Init(node, demo);
    SetEmitter(emitter);
}

void CParticleSystem::AddAttractor(CParticleAttractor* attractor) {
    if (attractor) m_attractors.Add(attractor);
}

// Whole particles only: while none has been released the fraction carries
// over; the frame that releases some restarts the clock at its own time.
// Time running backwards (a seek) restarts the clock there: emission would
// otherwise stop until the show came back to the old time.
int CParticleSystem::EmissionCount(float t) {
    if (m_lastEmission == 0.0f || t < m_lastEmission) m_lastEmission = t;
    float n = (t - m_lastEmission) * m_rate;
    if (!(n >= 1.0f)) return 0; // also a NaN rate
    m_lastEmission = t;
    // More than the pool could never be placed (and would overflow an int).
    return n >= static_cast<float>(m_capacity) ? m_capacity : static_cast<int>(n);
}

bool CParticleSystem::Advance(CParticle& p, float dt) {
    p.life -= dt;
    if (p.life < 0) return true;
    for (int i = 0; i < m_attractors.Count(); ++i) m_attractors[i]->Apply(p, dt);
    p.previousPosition = p.position;
    p.position += p.velocity * dt;
    // Fades in at 1 per blend-in time and out during the last second of life.
    float alpha = p.color[3] + dt / m_blendInTime;
    p.color[3] = alpha < p.life ? alpha : p.life;
    p.rotation += dt * p.rotationSpeed;
    return false;
}

void CParticleSystem::BuildQuad(int i, const CParticle& p, const CMatrix4& m) {
    CVector3 c = m.TransformPoint(p.position);
    float h = m_size * 0.5f;
    float a = h, b = h;
    if (p.rotation != 0.0f) {
        a = h * std::cos(p.rotation);
        b = h * std::sin(p.rotation);
    }
    const float corners[4][2] = {{c.x - a, c.y + b}, {c.x + b, c.y + a}, {c.x + a, c.y - b}, {c.x - b, c.y - a}};
    float* v = &m_vertices[i * 12];
    float* col = &m_colors[i * 16];
    for (int k = 0; k < 4; ++k) {
        v[k * 3 + 0] = corners[k][0];
        v[k * 3 + 1] = corners[k][1];
        v[k * 3 + 2] = c.z;
        for (int j = 0; j < 4; ++j) col[k * 4 + j] = p.color[j];
    }
    uint32_t base = static_cast<uint32_t>(i) * 4;
    uint32_t* index = &m_indices[i * 6];
    index[0] = base;
    index[1] = base + 1;
    index[2] = base + 2;
    index[3] = base;
    index[4] = base + 2;
    index[5] = base + 3;
}

void CParticleSystem::Step(const CMatrix4& transform, float t) {
    if (m_capacity < 1) return;
    // A step backwards in time (a seek) neither ages nor moves anything.
    float dt = t - m_lastUpdate;
    if (dt < 0) dt = 0;

    int n = EmissionCount(t);
    if (m_emitter) {
        for (int i = 0; i < n && m_freeTop >= 0; ++i) {
            int slot = m_freeStack[m_freeTop--];
            m_live.Add(slot);
            m_emitter->Emit(m_pool[slot]);
            m_pool[slot].rotation = 0;
        }
    }

    // Ages every live particle once, in order; the dead leave the list (the
    // others keep their order) and go back on the free stack.
    int kept = 0;
    for (int i = 0; i < m_live.Count(); ++i) {
        int slot = m_live[i];
        if (Advance(m_pool[slot], dt)) m_freeStack[++m_freeTop] = slot;
        else m_live[kept++] = slot;
    }
    m_live.SetCount(kept);

    for (int i = 0; i < m_live.Count(); ++i) BuildQuad(i, m_pool[m_live[i]], transform);
    m_lastUpdate = t;
}

// The quads are in eye space already: the model-view matrix is the identity
// while they are drawn, the projection stays as the frame set it.
void CParticleSystem::Draw() {
    if (!g_device) return;
    g_device->ResetState();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (m_live.Count() > 0) {
        g_device->SetVertexPointer(m_vertices.Data(), 3, GL_FLOAT, 0);
        glTexCoordPointer(2, GL_FLOAT, 0, m_texCoords.Data());
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        g_device->SetColorPointer(m_colors.Data(), 4, GL_FLOAT, 0);
        glDisable(GL_CULL_FACE);
        glDisableClientState(GL_NORMAL_ARRAY);
        if (m_texture) {
            g_device->BindTexture(0, m_texture);
            glEnable(GL_TEXTURE_2D);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        }
        g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE);
        glDepthMask(GL_FALSE);
        glDrawElements(GL_TRIANGLES, m_live.Count() * 6, GL_UNSIGNED_INT, m_indices.Data());
        // Client arrays are not part of the attribute stack: nothing may keep
        // pointing into this system's arrays.
        g_device->ResetArrays();
    }
    glPopMatrix();
    glPopAttrib();
}
