// trail.cpp - growing the crack patterns: the main chain from a scene
// object's keys, the random branches, and the trail set that owns them.
// Depends on: trail.h, lwscene, random, growarray.
#include "formats/trail.h"

#include <vorn/func/growarray.h>
#include "formats/lwscene.h"
#include <vorn/math/random.h>

#include <vorn/base/memorymanager.h>

namespace {

const float kEpsilon = 1e-6f;

// Branches of branches end long before this; it only bounds the recursion
// should the random draws ever keep a factor from shrinking.
const int kMaxBranchDepth = 32;

// Unit vector, or zero for a vector shorter than the epsilon.
CVector3 Unit(const CVector3& v) {
    float l = v.Length();
    return l >= kEpsilon ? v * (1.0f / l) : CVector3();
}

} // namespace

CTrail::CTrail() {}

CTrail::~CTrail() {}

CTrailNode* CTrail::AddNode(const CVector3& from, const CVector3& to) {
    CTrailNode* node = VORN_NEW(CTrailNode);
    node->start = from;
    node->end = to;
    node->direction = Unit(to - from);
    AddGrown(m_nodes, node);
    return node;
}

// The main chain: one node per pair of points, each continuing the one
// before; then each main node in order sprouts its branches.
void CTrail::Grow(const NVorn::CDynamicArray<CVector3>& points, int branchFactor, int branchCount, float totalDuration,
                  float width) {
    if (points.Count() < 2 || m_nodes.Count() > 0) return;
    int m = points.Count() - 1;
    float e = totalDuration / m;
    CTrailNode* previous = nullptr;
    for (int i = 0; i < m; ++i) {
        CTrailNode* node = AddNode(points[i], points[i + 1]);
        node->width = width * (1.0f - widthJitter * RandomFloat());
        node->duration = e;
        node->startOffset = e * i;
        node->fraction = 0;
        node->parent = previous;
        if (previous) {
            previous->children.Add(node);
            node->continuation = 1;
        }
        previous = node;
    }
    m_mainCount = m;
    for (int i = 0; i < m; ++i) Branch(m_nodes[i], branchFactor, branchCount, 0, 0);
}

// side counts the recent leanings (- for one side, + for the other) and is
// this call's own: the branches sprouted here share it.
void CTrail::Branch(CTrailNode* node, int factor, int count, int side, int depth) {
    if (depth >= kMaxBranchDepth) return;
    CVector3 v = node->end - node->start;
    float length = v.Length();
    // A node of no length has no direction; its branches still take their
    // draws so that the rest of the pattern is the same.
    CVector3 dir = length >= kEpsilon ? v * (1.0f / length) : CVector3();
    int k = static_cast<int>((1.0f - branchCountJitter * RandomFloat()) * count);
    for (int b = 0; b < k; ++b) {
        float branchLength = (RandomFloat() * 0.6f + 0.1f) * length;
        float along = RandomFloat() * (length - 0.4f) * 0.8f + 0.2f;
        CVector3 from = node->start + dir * along;
        CVector3 branchDir = Side(dir, side);
        CVector3 to = from + branchDir * branchLength;
        int sub = static_cast<int>((1.0f - branchSpawnJitter * RandomFloat()) * factor);
        AddBranch(node, from, to, sub, count, side, length >= kEpsilon ? along / length : 0.0f, depth);
    }
}

// Forward and to one side; after two leanings the same way the next leans
// the other way.
CVector3 CTrail::Side(const CVector3& dir, int& side) {
    CVector3 perp(-dir.z, 0, dir.x);
    float s = RandomFloat() * 0.4f + 0.2f;
    float b = (RandomFloat() + 1.0f) * 0.5f;
    CVector3 r;
    if (side >= 2) {
        side -= 1;
        r = dir * b - perp * s;
    } else if (side < -1) {
        side += 1;
        r = dir * b + perp * s;
    } else if (RandomFloat() < 0.5f) {
        side -= 1;
        r = dir * b - perp * s;
    } else {
        side += 1;
        r = dir * b + perp * s;
    }
    return Unit(r);
}

void CTrail::AddBranch(CTrailNode* parent, const CVector3& from, const CVector3& to, int sub, int count, int side,
                       float fraction, int depth) {
    if (sub <= 0 || !parent) return;
    float width = (1.0f - widthJitter * RandomFloat()) * parent->width * 0.5f;
    CTrailNode* node = AddNode(from, to);
    node->width = width;
    node->duration = parent->duration;
    node->startOffset = parent->startOffset + fraction * parent->duration;
    node->fraction = fraction;
    node->continuation = 0;
    node->parent = parent;
    parent->children.Add(node);
    float w = RandomFloat();
    if (sub >= 2) {
        int n = static_cast<int>((1.0f - branchSpawnJitter * w) * count);
        for (int i = 0; i < n; ++i) Branch(node, sub - i, count - i, side, depth + 1);
    }
}

void CTrail::SizeBuffers() {
    m_vertexCount = 4 * m_nodes.Count();
    m_indexCount = 6 * m_nodes.Count();
    m_vertices.SetCount(m_vertexCount * 3, 0.0f);
    m_texCoords.SetCount(m_vertexCount * 2, 0.0f);
    m_colors.SetCount(m_vertexCount * 4, 0.0f);
    m_indices.SetCount(m_indexCount, 0u);
    m_buffersSized = true;
}

// --- the set ----------------------------------------------------------------------

bool CTrailSet::AddPath(const CScene& scene, const char* object) {
    int index = -1;
    NVorn::CDynamicArray<CVector3> points;
    if (!scene.GetObjectKeyPath(object, index, points) || points.Count() == 0) return false;
    // Relative to the first key, z turned toward the viewer.
    CVector3 first = points[0];
    for (int i = 0; i < points.Count(); ++i) {
        points[i] = points[i] - first;
        points[i].z = -points[i].z;
    }
    CTrail* trail = VORN_NEW(CTrail);
    trail->placement = scene.GetObjectMatrix(0.0f, index, false);
    trail->startTime = scene.GetObjectStartTime(index);
    trail->duration = scene.GetObjectEndTime(index) - trail->startTime;
    trail->Grow(points, kBranchFactor, kBranchCount, trail->duration, kWidth);
    trail->SizeBuffers();
    AddGrown(m_trails, trail);
    m_scene = &scene;
    return true;
}

void CTrailSet::SetTexture(CTexture* texture) {
    for (int i = 0; i < m_trails.Count(); ++i) m_trails[i]->texture = texture;
}

void CTrailSet::SetColor(float r, float g, float b, float a) {
    for (int i = 0; i < m_trails.Count(); ++i) {
        float* c = m_trails[i]->color;
        c[0] = r;
        c[1] = g;
        c[2] = b;
        c[3] = a;
    }
}

void CTrailSet::Build() {
    for (int i = 0; i < m_trails.Count(); ++i) m_trails[i]->Build();
}

void CTrailSet::Update(float t) {
    for (int i = 0; i < m_trails.Count(); ++i) m_trails[i]->Update(t);
}
