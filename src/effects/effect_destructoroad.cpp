// effect_destructoroad.cpp - "destructoroad": a road of box segments laid
// along a scene object's path, two boxes per segment (one on each side of
// the path, the second mirrored across the path's x axis). Each box breaks
// loose at its own time, tumbles, falls and fades, while the rest of the
// road stays in place.
//
// A box spans the path between two frames A and B: from each frame's origin
// out along its x axis by the width, and down its y axis by the height (the
// top face lies on the path). Resting boxes are drawn from shared buffers in
// one call; only the few loose ones are drawn one by one.
// Depends on: effect base, demo system (palette, value look-ups), scene,
// random generator, device (state, client arrays), GLEW.
#include "timeline/effect.h"
#include "effects/effect_registry.h"
#include "effects/published.h"

#include "timeline/demosystem.h"
#include "timeline/history.h"
#include "formats/lwscene.h"
#include "gfx/ogldevice.h"
#include <vorn/math/random.h>

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/string.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdint>

using NVorn::String;

namespace {

const int kBoxVertices = 24;  // four per face
const int kBoxTriangleIndices = 36;
const int kBoxOutlineIndices = 24; // twelve edges
// Boxes stepped beyond the last loose one each frame.
const int kLookAhead = 6;
// More segments than this are a script error, not a road.
const int kMaxSegments = 4096;

struct CRoadCube {
    // The mesh relative to the rest position.
    float positions[kBoxVertices * 3];
    float normals[kBoxVertices * 3];
    float texCoords[kBoxVertices * 2];
    uint32_t triangles[kBoxTriangleIndices];
    uint32_t outline[kBoxOutlineIndices];
    CMatrix4 matrix;
    CVector3 rest;
    CVector3 fall;
    float tumble[3]; // about x, y, z
    float destructTime;
    float fallLifetime;
    float fade;
    float lineFade;
};

// Corner c of a box: bit 0 picks the frame (A, B), bit 1 the far side along
// x, bit 2 the bottom.
CVector3 Corner(const CMatrix4& a, const CMatrix4& b, int c, float width, float height) {
    const CMatrix4& f = (c & 1) ? b : a;
    CVector3 origin = f.GetTranslation(), x(f[0], f[1], f[2]), y(f[4], f[5], f[6]);
    return origin + x * ((c & 2) ? width : 0.0f) - y * ((c & 4) ? height : 0.0f);
}

// Builds the cube's mesh between frames a and b and draws its motion (six
// draws: the fall vector's r0, r1, r2, then the tumble rates' r3, r4, r5).
void BuildCube(CRoadCube& cube, const CMatrix4& a, const CMatrix4& b, float width, float height, float acceleration) {
    CVector3 corners[8];
    CVector3 centre;
    for (int c = 0; c < 8; ++c) {
        corners[c] = Corner(a, b, c, width, height);
        centre += corners[c];
    }
    centre = centre * 0.125f;
    cube.rest = centre;
    // Faces as corner quads; each face's normal points away from the centre.
    static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    static const float kUV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int f = 0; f < 6; ++f) {
        CVector3 p[4];
        for (int k = 0; k < 4; ++k) p[k] = corners[kFaces[f][k]] - centre;
        CVector3 normal = (p[1] - p[0]).Cross(p[3] - p[0]).Normalized();
        CVector3 middle = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
        if (normal.Dot(middle) < 0) normal = -normal;
        for (int k = 0; k < 4; ++k) {
            int v = f * 4 + k;
            cube.positions[v * 3 + 0] = p[k].x;
            cube.positions[v * 3 + 1] = p[k].y;
            cube.positions[v * 3 + 2] = p[k].z;
            cube.normals[v * 3 + 0] = normal.x;
            cube.normals[v * 3 + 1] = normal.y;
            cube.normals[v * 3 + 2] = normal.z;
            cube.texCoords[v * 2 + 0] = kUV[k][0];
            cube.texCoords[v * 2 + 1] = kUV[k][1];
        }
        const uint32_t base = static_cast<uint32_t>(f * 4);
        const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k) cube.triangles[f * 6 + k] = base + order[k];
    }
    // The outline over the face vertices: the top face's corners are
    // vertices 0-3 (corners 0, 1, 3, 2) and the bottom's 4-7 (4, 6, 7, 5).
    // First the two top edges along the path (the road's rails), then the
    // rest.
    static const uint32_t kOutline[kBoxOutlineIndices] = {0, 1, 3, 2, // rails: corners 0-1, 2-3
                                                           1, 2, 3, 0,                   // top across the road
                                                           4, 7, 5, 6, 4, 5, 6, 7,       // bottom
                                                           0, 4, 1, 7, 2, 6, 3, 5};      // uprights
    for (int k = 0; k < kBoxOutlineIndices; ++k) cube.outline[k] = kOutline[k];

    CVector3 d = (b.GetTranslation() - a.GetTranslation()).Normalized();
    CVector3 x(a[0], a[1], a[2]);
    float r0 = RandomFloat(), r1 = RandomFloat(), r2 = RandomFloat();
    cube.fall = (d * (r1 - 0.5f) + x * (0.5f * r2) + CVector3(0, -1 - r0, 0)) * acceleration;
    float r3 = RandomFloat(), r4 = RandomFloat(), r5 = RandomFloat();
    cube.tumble[0] = 2 * (r5 - 0.5f);
    cube.tumble[1] = 2 * (r4 - 0.5f);
    cube.tumble[2] = 2 * (r3 - 0.5f);
    cube.matrix = CMatrix4::Translation(centre.x, centre.y, centre.z);
    cube.fade = 1;
    cube.lineFade = 0;
}

// 0 at rest, 1 falling, 2 done.
int StepCube(CRoadCube& cube, float t) {
    float d = t - cube.destructTime;
    if (d <= 0) {
        cube.fade = 1;
        cube.lineFade = 0;
        cube.matrix = CMatrix4::Translation(cube.rest.x, cube.rest.y, cube.rest.z);
        return 0;
    }
    float fade = cube.fallLifetime - d;
    cube.fade = fade < 0 ? 0 : fade > 1 ? 1 : fade;
    cube.lineFade = d < 1 ? d : 1;
    CVector3 at = cube.rest + cube.fall * (d * d);
    cube.matrix = CMatrix4::Translation(at.x, at.y, at.z) * CMatrix4::RotationX(2 * d * cube.tumble[0]) *
                  CMatrix4::RotationY(2 * d * cube.tumble[1]) * CMatrix4::RotationZ(2 * d * cube.tumble[2]);
    return d > cube.fallLifetime ? 2 : 1;
}

class CEffect_DestructoRoad : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        String sceneName, objectName;
        node.GetString("sceneobj", sceneName, "");
        node.GetString("lwobject", objectName, "");
        int segments = 8;
        node.GetInt("numsegs", segments, 8);
        float width = 1, height = 1, offset = 0, acceleration = 1, lifetime = 5;
        node.GetFloat("cubewidth", width, 1.0f);
        node.GetFloat("cubeheight", height, 1.0f);
        node.GetFloat("destructoffset", offset, 0.0f);
        node.GetFloat("accamount", acceleration, 1.0f);
        node.GetFloat("falllifetime", lifetime, 5.0f);
        m_fixColour = owner->LookupColor("colorfixcube", &node, 0.2f, 0.2f, 0.2f, 1);
        m_dynColour = owner->LookupColor("colordyncube", &node, 0.2f, 0.2f, 0.2f, 1);
        m_lineColour = owner->LookupColor("colorline", &node, 1.0f, 0.5f, 0.2f, 1);
        if (segments > kMaxSegments) {
            NVorn::LogProblem(NVorn::ESeverity::Warning, sourceFile.CStr(), sourceLine, 0, "SCRIPT: %s:%d: numsegs %d is too many, using %d\n", sourceFile.CStr(), sourceLine, segments,
                        kMaxSegments);
            segments = kMaxSegments;
        }

        bool reported = false; // a name of the wrong kind, said once
        const CScene* scene = FindPublished<const CScene>(
            *this, "sceneobj", String::Formatted("%s.sceneobj", sceneName.CStr()), KeyLine(node, "sceneobj"), nullptr,
            &reported);
        int object = scene ? scene->FindObject(objectName) : -1;
        if (object < 0) {
            if (reported) return;
            NVorn::LogProblem(NVorn::ESeverity::Error, sourceFile.CStr(), sourceLine, 0, "[DESTRUCTOROAD] '%s' (%s:%d): %s '%s' missing, no road built\n", name.CStr(), sourceFile.CStr(),
                        sourceLine, scene ? "object" : "scene", scene ? objectName.CStr() : sceneName.CStr());
            return;
        }
        if (segments > 0) BuildRoad(*scene, object, segments, width, height, offset, acceleration, lifetime);
    }

    void Update(float t, float a) override {
        CEffect::Update(t, a);
        int n = m_cubes.Count();
        if (n == 0) return;
        if (m_history.Restarted(*this)) {
            m_firstActive = 0;
            m_firstStatic = 0;
            m_lastTime = 0;
        }
        // Between steps of the demo system's fixed clock the moving cubes
        // follow the frame's time; which cubes move advances in steps only.
        if (!owner->IsHistoryStep()) {
            int still = m_firstStatic < n ? m_firstStatic : n;
            for (int i = m_firstActive; i < still; ++i) StepCube(m_cubes[i], t);
            return;
        }
        // After a seek back the road is whole again from the new time on.
        if (t < m_lastTime) {
            m_firstActive = 0;
            m_firstStatic = 0;
        }
        m_lastTime = t;
        int& active = m_firstActive;
        int& still = m_firstStatic;
        if (still < active - 1) still = active - 1;
        for (int i = active; i < n && i < still + kLookAhead; ++i) {
            int state = StepCube(m_cubes[i], t);
            if (state == 0) still = still < i ? still : i;
            else if (state == 1) still = i;
            else active = i;
        }
        active += active % 2;
        still = still + still % 2 + 2;
        if (still > n) still = n;
    }

    void Render(float, float) override {
        int n = m_cubes.Count();
        if (n == 0) return;
        g_device->ResetState();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        // Mirrored boxes wind the other way round, and fading ones show their
        // far side: no culling.
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_DEPTH_TEST);
        glDisableClientState(GL_COLOR_ARRAY);
        glMatrixMode(GL_MODELVIEW);
        int active = m_firstActive < n ? m_firstActive : n, still = m_firstStatic < n ? m_firstStatic : n;

        for (int i = active; i < still; ++i) {
            const CRoadCube& cube = m_cubes[i];
            glPushMatrix();
            glMultMatrixf(cube.matrix.m);
            glColor4f(m_dynColour.x, m_dynColour.y, m_dynColour.z, Min(m_dynColour.w, cube.fade));
            CubeArrays(cube);
            glDrawElements(GL_TRIANGLES, kBoxTriangleIndices, GL_UNSIGNED_INT, cube.triangles);
            glPopMatrix();
        }
        SharedArrays();
        glColor4f(m_fixColour.x, m_fixColour.y, m_fixColour.z, m_fixColour.w);
        if (still < n)
            glDrawElements(GL_TRIANGLES, (n - still) * kBoxTriangleIndices, GL_UNSIGNED_INT,
                           m_triangles.Data() + still * kBoxTriangleIndices);

        g_device->SetLineWidth(3);
        for (int i = active; i < still; ++i) {
            const CRoadCube& cube = m_cubes[i];
            glPushMatrix();
            glMultMatrixf(cube.matrix.m);
            CubeArrays(cube);
            glColor4f(m_lineColour.x, m_lineColour.y, m_lineColour.z, cube.fade);
            glDrawElements(GL_LINES, 4, GL_UNSIGNED_INT, cube.outline);
            glColor4f(m_lineColour.x, m_lineColour.y, m_lineColour.z, Min(cube.fade, cube.lineFade));
            glDrawElements(GL_LINES, kBoxOutlineIndices - 4, GL_UNSIGNED_INT, cube.outline + 4);
            glPopMatrix();
        }
        SharedArrays();
        glColor4f(m_lineColour.x, m_lineColour.y, m_lineColour.z, 1);
        if (still < n)
            glDrawElements(GL_LINES, (n - still) * kBoxOutlineIndices, GL_UNSIGNED_INT,
                           m_outline.Data() + still * kBoxOutlineIndices);
        g_device->SetLineWidth(1);
        g_device->ResetArrays();
        glPopAttrib();
    }

private:
    static float Min(float a, float b) { return a < b ? a : b; }

    void CubeArrays(const CRoadCube& cube) {
        g_device->ResetArrays();
        g_device->SetVertexPointer(cube.positions, 3, GL_FLOAT, 0);
        g_device->SetNormalPointer(cube.normals, GL_FLOAT, 0);
    }
    void SharedArrays() {
        g_device->ResetArrays();
        g_device->SetVertexPointer(m_positions.Data(), 3, GL_FLOAT, 0);
        g_device->SetNormalPointer(m_normals.Data(), GL_FLOAT, 0);
    }

    // Segment i runs between the object's frames at i * s and (i + 1) * s,
    // s = latest key time / (segments + 1).
    void BuildRoad(const CScene& scene, int object, int segments, float width, float height, float offset,
                   float acceleration, float lifetime) {
        float step = scene.GetObjectEndTime(object) / static_cast<float>(segments + 1);
        m_cubes.SetCount(segments * 2);
        for (int i = 0; i < segments; ++i) {
            CMatrix4 a = scene.GetObjectMatrix(static_cast<float>(i) * step, object, false);
            CMatrix4 b = scene.GetObjectMatrix(static_cast<float>(i + 1) * step, object, false);
            BuildCube(m_cubes[2 * i], a, b, width, height, acceleration);
            for (int k = 0; k < 3; ++k) {
                a[k] = -a[k];
                b[k] = -b[k];
            }
            BuildCube(m_cubes[2 * i + 1], a, b, width, height, acceleration);
            m_cubes[2 * i].fallLifetime = lifetime;
            m_cubes[2 * i + 1].fallLifetime = lifetime;
            m_cubes[2 * i].destructTime = offset + (RandomFloat() - 0.5f + static_cast<float>(i)) * step;
            m_cubes[2 * i + 1].destructTime = offset + (RandomFloat() - 0.5f + static_cast<float>(i)) * step;
        }
        int n = m_cubes.Count();
        m_positions.SetCount(n * kBoxVertices * 3);
        m_normals.SetCount(n * kBoxVertices * 3);
        m_texCoords.SetCount(n * kBoxVertices * 2);
        m_triangles.SetCount(n * kBoxTriangleIndices);
        m_outline.SetCount(n * kBoxOutlineIndices);
        for (int c = 0; c < n; ++c) {
            const CRoadCube& cube = m_cubes[c];
            for (int v = 0; v < kBoxVertices; ++v) {
                for (int k = 0; k < 3; ++k) {
                    m_positions[(c * kBoxVertices + v) * 3 + k] = cube.positions[v * 3 + k] + (&cube.rest.x)[k];
                    m_normals[(c * kBoxVertices + v) * 3 + k] = cube.normals[v * 3 + k];
                }
                m_texCoords[(c * kBoxVertices + v) * 2 + 0] = cube.texCoords[v * 2 + 0];
                m_texCoords[(c * kBoxVertices + v) * 2 + 1] = cube.texCoords[v * 2 + 1];
            }
            uint32_t base = static_cast<uint32_t>(c * kBoxVertices);
            for (int k = 0; k < kBoxTriangleIndices; ++k) m_triangles[c * kBoxTriangleIndices + k] = cube.triangles[k] + base;
            for (int k = 0; k < kBoxOutlineIndices; ++k) m_outline[c * kBoxOutlineIndices + k] = cube.outline[k] + base;
        }
    }

    NVorn::CDynamicArray<CRoadCube> m_cubes;
    NVorn::CDynamicArray<float> m_positions;
    NVorn::CDynamicArray<float> m_normals;
    NVorn::CDynamicArray<float> m_texCoords;
    NVorn::CDynamicArray<uint32_t> m_triangles;
    NVorn::CDynamicArray<uint32_t> m_outline;
    int m_firstActive = 0;
    int m_firstStatic = 0;
    float m_lastTime = 0;
    CEffectHistory m_history;
    CVector4 m_fixColour, m_dynColour, m_lineColour;
};

} // namespace

NVorn::CRegistered* NewEffect_DestructoRoad() { return VORN_NEW(CEffect_DestructoRoad); }
