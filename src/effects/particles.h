// particles.h - CParticleSystem: a fixed pool of camera-facing particles
// with one emitter and a list of constant-force attractors, rebuilt into
// quads every step and drawn with one indexed, additively blended call.
//
// Times are seconds of the owning effect's local time; velocities are units
// per second and forces units per second squared. Motion is explicit Euler
// with the frame's step. All per-particle storage is sized once by Setup, so
// a running system allocates nothing. Emission draws from RandomFloat, the
// program's one random sequence: the order of draws is part of the show.
// Depends on: demo system (palette, value look-ups), container, vecmath,
// random, the device (state, textures), GLEW.
#pragma once

#include <vorn/math/vecmath.h>

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

#include <cstdint>

class CContainer;
class CDemoSystem;
class CEffect;
class CSkeletonInstance;
struct CTexture;

// One pool slot. A slot never used holds zeros everywhere.
struct CParticle {
    float baseColor[4] = {0, 0, 0, 0}; // set at emission
    float color[4] = {0, 0, 0, 0};     // drawn; its alpha fades in and out
    CVector3 position;
    CVector3 previousPosition;         // before the last step
    CVector3 velocity;                 // units per second
    float life = 0;                    // seconds remaining
    float rotationSpeed = 0;           // radians per second
    float rotation = 0;                // radians
};

// Emits particles around a frame whose translation may follow a published
// matrix ("positionmodifier").
class CParticleEmitter {
public:
    virtual ~CParticleEmitter() {}
    // Fills a slot for a new particle (all but its rotation).
    virtual void Emit(CParticle& particle);
    // Reads the emitter block's keys; colours come from demo's palette.
    virtual void Init(CContainer& node, CDemoSystem& demo);

    NVorn::String positionModifier; // name of a published matrix, or ""
    CMatrix4 frame;                 // translation from "position"
    CVector3 posModifier;           // position jitter per axis
    CVector3 baseVelocity;
    CVector3 velModifier;           // velocity jitter per axis
    float color[4] = {1, 1, 1, 1};
    float lifetime = 5.0f;
    float lifetimeModifier = 1.0f;
    float rotSpeed = 0;
    float rotSpeedModifier = 0;

protected:
    // The shared part of Emit: the three jitter draws r1..r3 (each in
    // [-0.5, 0.5)) come in, velocity, colour, life and rotation speed go out,
    // drawing the rotation-speed numbers in their fixed order.
    void EmitCommon(CParticle& particle, float r1, float r2, float r3);
};

// Emits at one joint of the skeleton a "bones" effect poses: that effect
// publishes the posed instance as "skelinst" (a published object), the
// matrix it is drawn with as "bonestrans" (a matrix value) and that matrix's
// motion per frame as "velocity" (a 3-vector value). The joint is found by
// name in the animation "animseq". Particles are placed at the joint's
// world position in the skeleton's space; a particle effect whose
// "extratransform" names "<bones>.bonestrans" draws them where the mesh is
// drawn.
class CJointEmitter : public CParticleEmitter {
public:
    void Emit(CParticle& particle) override;
    // Looks the values up once; an instance or animation reference of the
    // wrong kind is reported (naming reader, when set) and counts as missing.
    void Init(CContainer& node, CDemoSystem& demo) override;

    CEffect* reader = nullptr; // the effect whose script holds the block
    NVorn::String jointName;
    NVorn::String bonesName;
    NVorn::String animationName;
    const CSkeletonInstance* skeletonInstance = nullptr;
    bool hasBoneTransforms = false;  // "bonestrans" is published as a matrix
    bool hasJointVelocity = false;   // "velocity" is published as a vector; emission ignores it
    int jointIndex = -1;
};

// A constant acceleration on every particle. Position and falloff follow the
// script but do not act.
class CParticleAttractor {
public:
    virtual ~CParticleAttractor() {}
    // velocity += dt * force.
    virtual void Apply(CParticle& particle, float dt);

    NVorn::String positionModifier;
    CVector3 position;
    CVector3 force; // units per second squared
    float falloff = 0;
};

// An attractor from one line of an "attractors" block: its keyword is the
// kind ("gravity", "ball"; any other kind has no force), its block the keys.
CParticleAttractor* CreateAttractor(CContainer& line);

class CParticleSystem {
public:
    // The largest pool a script may ask for: bigger requests are cut to it
    // (the arrays would overflow their byte counts long before memory ran out).
    static constexpr int kMaxParticles = 1000000;

    CParticleSystem() = default;
    ~CParticleSystem();
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    // Sizes the pool and the draw arrays; false (and an empty system that
    // never emits) when maxParticles < 1.
    bool Setup(int maxParticles, float rate, float size);
    // Each replaces and frees any earlier emitter.
    void CreateEmitter(CContainer& node, CDemoSystem& demo);
    // reader: the effect whose script holds the block, for messages.
    void CreateJointEmitter(CContainer& node, CDemoSystem& demo, CEffect* reader = nullptr);
    // Takes ownership.
    void AddAttractor(CParticleAttractor* attractor);
    // Emission, ageing, motion and quad building for time t, with the
    // particles' quads placed by transform (world to eye).
    void Step(const CMatrix4& transform, float t);
    // One additive, indexed draw of the live particles' quads.
    void Draw();

    void SetTexture(CTexture* texture) { m_texture = texture; }
    void SetBlendInTime(float seconds) { m_blendInTime = seconds; }

    // --- for the effect's per-frame look-ups and for tests -------------------
    CParticleEmitter* GetEmitter() { return m_emitter; }
    int GetAttractorCount() const { return m_attractors.Count(); }
    CParticleAttractor* GetAttractor(int i) { return m_attractors[i]; }
    int GetCapacity() const { return m_capacity; }
    int GetLiveCount() const { return m_live.Count(); }
    // The pool slot of the i-th live particle (in emission order).
    int GetLiveIndex(int i) const { return m_live[i]; }
    CParticle& GetParticle(int slot) { return m_pool[slot]; }
    // Vertex k of the quads built by the last step (3 floats).
    const float* GetVertex(int k) const { return &m_vertices[k * 3]; }
    const float* GetVertexColor(int k) const { return &m_colors[k * 4]; }
    const float* GetTexCoord(int k) const { return &m_texCoords[k * 2]; }
    const uint32_t* GetIndices() const { return m_indices.Data(); }
    float GetSize() const { return m_size; }
    float GetRate() const { return m_rate; }
    float GetBlendInTime() const { return m_blendInTime; }

private:
    // How many particles the emission clock releases at time t.
    int EmissionCount(float t);
    // Ages and moves one particle; true when it died.
    bool Advance(CParticle& particle, float dt);
    void BuildQuad(int i, const CParticle& particle, const CMatrix4& transform);
    void SetEmitter(CParticleEmitter* emitter);
    void Release();

    NVorn::CDynamicArray<CParticle> m_pool;
    NVorn::CDynamicArrayOwned<CParticleAttractor> m_attractors;
    int m_capacity = 0;
    CParticleEmitter* m_emitter = nullptr;
    NVorn::CDynamicArray<int> m_freeStack; // capacity entries, top at m_freeTop
    int m_freeTop = -1;
    NVorn::CDynamicArray<int> m_live;      // pool slots in emission order
    float m_size = 1.0f;
    NVorn::CDynamicArray<float> m_vertices;  // 4 per slot, 3 floats each
    NVorn::CDynamicArray<float> m_texCoords; // 4 per slot, 2 floats each
    NVorn::CDynamicArray<float> m_colors;    // 4 per slot, 4 floats each
    NVorn::CDynamicArray<uint32_t> m_indices; // 6 per slot
    CTexture* m_texture = nullptr;
    float m_lastEmission = 0; // 0: the emission clock has not started
    float m_lastUpdate = 0;
    float m_rate = 0;         // particles per second
    float m_blendInTime = 1.0f;
};
