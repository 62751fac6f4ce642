// trail_mesh.cpp - the trails' strips (built once, joints mitred in the x-z
// plane) and the running spot's brightness as vertex colours. Drawing them
// is the crack-path effect's (effects/trail_draw.cpp).
// Depends on: trail.h, vecmath.
#include "formats/trail.h"

#include <cmath>

namespace {

// Where segments (a, b) and (c, d) cross in the x-z plane, both parameters
// within [0, 1]; the point comes back with y = 0. Parallel segments do not
// cross.
bool CrossXZ(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d, CVector3& out) {
    float rx = b.x - a.x, rz = b.z - a.z;
    float qx = d.x - c.x, qz = d.z - c.z;
    float denom = rx * qz - rz * qx;
    if (std::fabs(denom) < 1e-12f) return false;
    float cx = c.x - a.x, cz = c.z - a.z;
    float t = (cx * qz - cz * qx) / denom;
    float u = (cx * rz - cz * rx) / denom;
    if (!(t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f)) return false;
    out = CVector3(a.x + t * rx, 0, a.z + t * rz);
    return true;
}

CVector3 Load3(const float* v) { return CVector3(v[0], v[1], v[2]); }

void Store3(float* v, const CVector3& p) {
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
}

} // namespace

// Node i's four corners: start - n, start + n, end - n, end + n, with n the
// side vector of the strip's half-width.
void CTrail::MeshNode(int i) {
    CTrailNode& node = *m_nodes[i];
    CVector3 n = CVector3(-node.direction.z, 0, node.direction.x) * node.width;
    CVector3 v0 = node.start - n, v1 = node.start + n, v2 = node.end - n, v3 = node.end + n;
    if (node.continuation && i > 0 && m_nodes[i - 1] == node.parent) {
        // Mitre: each edge meets the predecessor's same edge, both extended
        // by their own length toward the joint; the predecessor's end corners
        // then move onto this node's start corners, so the strips always meet.
        float* pv = &m_vertices[(i - 1) * 12];
        CVector3 p0 = Load3(pv), p1 = Load3(pv + 3), p2 = Load3(pv + 6), p3 = Load3(pv + 9);
        CVector3 hit;
        if (CrossXZ(p0, p2 + (p2 - p0), v0 - (v2 - v0), v2, hit)) v0 = hit;
        if (CrossXZ(p1, p3 + (p3 - p1), v1 - (v3 - v1), v3, hit)) v1 = hit;
        Store3(pv + 6, v0);
        Store3(pv + 9, v1);
    } else if (i > 0 && node.parent) {
        // A branch starts on its parent's centre line.
        CVector3 hit;
        CVector3 s0 = v0, s1 = v1;
        if (CrossXZ(node.parent->start, node.parent->end, s0 - (v2 - s0), v2, hit)) v0 = hit;
        if (CrossXZ(node.parent->start, node.parent->end, s1 - (v3 - s1), v3, hit)) v1 = hit;
    }
    float* v = &m_vertices[i * 12];
    Store3(v, v0);
    Store3(v + 3, v1);
    Store3(v + 6, v2);
    Store3(v + 9, v3);
    static const float kCorners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    for (int k = 0; k < 8; ++k) m_texCoords[i * 8 + k] = kCorners[k];
    uint32_t base = static_cast<uint32_t>(i) * 4;
    uint32_t* index = &m_indices[i * 6];
    index[0] = base;
    index[1] = base + 2;
    index[2] = base + 1;
    index[3] = base + 2;
    index[4] = base + 3;
    index[5] = base + 1;
}

void CTrail::Build() {
    if (m_built) return;
    if (!m_buffersSized) SizeBuffers();
    for (int i = 0; i < m_nodes.Count(); ++i) MeshNode(i);
    m_built = true;
}

// A branch starts as bright as its parent where it leaves it, stays so to
// its end while its own branches are lit, then fades toward its end.
void CTrail::Light(CTrailNode* node) {
    for (int i = 0; i < node->children.Count(); ++i) {
        CTrailNode* child = node->children[i];
        if (child->continuation) continue;
        float d = node->startBrightness + (node->endBrightness - node->startBrightness) * child->fraction;
        child->startBrightness = d;
        child->endBrightness = d;
        Light(child);
        child->endBrightness = 0;
    }
}

// The spot covers one main node's duration: it lies on main node b, fading
// in over the node before the start and out over the node after the end.
void CTrail::Update(float t) {
    if (m_nodes.Count() == 0 || m_mainCount < 1) return;
    int m = m_mainCount;
    for (int i = 0; i < m; ++i) {
        m_nodes[i]->startBrightness = 0;
        m_nodes[i]->endBrightness = 0;
    }
    float a = (t - startTime) / duration;
    float c = 1.0f / m;
    float fb = std::floor(m * a);
    // A trail whose keys share one time has no span: dark (a is not a number
    // at its start time, and infinite elsewhere).
    if (fb == fb) {
        if (fb < -1.0f) fb = -1.0f;
        if (fb > static_cast<float>(m)) fb = static_cast<float>(m);
        int b = static_cast<int>(fb);
        if (b < 0) {
            float v = (a + c) / c;
            if (v > 0) m_nodes[0]->startBrightness = v;
        } else if (b < m) {
            float f = (a - c * b) / c;
            m_nodes[b]->startBrightness = 1 - f;
            m_nodes[b]->endBrightness = f;
            if (b + 1 < m) m_nodes[b + 1]->startBrightness = f;
            if (b >= 1) m_nodes[b - 1]->endBrightness = 1 - f;
        } else {
            float v = 1 - (a - c * m) / c;
            if (v > 0) m_nodes[m - 1]->endBrightness = v;
        }
    }
    for (int i = 0; i < m; ++i) Light(m_nodes[i]);
    m_nodes[0]->startBrightness = 0;
    m_nodes[m - 1]->endBrightness = 0;
}

// The parent's brightness at the vertex's projection onto the parent.
float CTrail::BrightnessAlong(const CTrailNode& parent, const float* vertex) const {
    float length = (parent.end - parent.start).Length();
    float t = length > 0 ? parent.direction.Dot(Load3(vertex) - parent.start) / length : 0.0f;
    return parent.startBrightness + t * (parent.endBrightness - parent.startBrightness);
}

void CTrail::FillColors() {
    if (!m_buffersSized) return;
    for (int i = 0; i < m_nodes.Count(); ++i) {
        const CTrailNode& node = *m_nodes[i];
        float alpha[4];
        if (i == 0 || node.continuation || !node.parent) {
            alpha[0] = alpha[1] = node.startBrightness;
        } else {
            alpha[0] = BrightnessAlong(*node.parent, &m_vertices[i * 12]);
            alpha[1] = BrightnessAlong(*node.parent, &m_vertices[i * 12 + 3]);
        }
        alpha[2] = alpha[3] = node.endBrightness;
        float* c = &m_colors[i * 16];
        for (int k = 0; k < 4; ++k) {
            c[k * 4 + 0] = color[0];
            c[k * 4 + 1] = color[1];
            c[k * 4 + 2] = color[2];
            c[k * 4 + 3] = alpha[k];
        }
    }
}
