// effect_linemesh.cpp - "linemesh": the edges of a LightWave object drawn
// as glowing lines, optionally with travelers that wander the edges at
// random and light the vertices they pass (one step per frame, whatever the
// frame's length). The edge graph comes from the object's ".linemesh" cache.
// Depends on: effect base, demo system (palette, value look-ups), line-mesh
// graph, device (state, client arrays), random generator, GLEW.
#include "timeline/effect.h"
#include "effects/effect_registry.h"
#include "effects/effect_linemesh.h"

#include "timeline/demosystem.h"
#include "timeline/history.h"
#include "gfx/ogldevice.h"
#include <vorn/math/random.h>

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/string.h>

#include <GL/glew.h>

using NVorn::String;

namespace {

const float kTravelStep = 0.025f; // progress per frame
const float kTravelGlow = 0.15f;  // alpha a traveler adds to its two vertices
// Draws allowed when choosing the next vertex away from the previous one;
// only a vertex whose neighbours all equal the previous one runs out.
const int kChoiceDraws = 64;
// More travelers than this are a script error, not a show.
const int kMaxTravelers = 100000;

struct CTraveler {
    int current;
    int next;
    float progress;
};

class CEffect_LineMesh : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        String meshFile;
        node.GetString("meshfile", meshFile, "");
        m_colour = owner->LookupColor("color", &node, 0, 1, 0, 1);
        node.GetString("transform", m_transformName, "");
        int travelers = 0;
        node.GetInt("numtravelers", travelers, 0);
        if (travelers > kMaxTravelers) {
            NVorn::LogProblem(NVorn::ESeverity::Warning, sourceFile.CStr(), sourceLine, 0, "SCRIPT: %s:%d: numtravelers %d is too many, using %d\n", sourceFile.CStr(), sourceLine,
                        travelers, kMaxTravelers);
            travelers = kMaxTravelers;
        }
        if (!meshFile.IsEmpty()) {
            String path = String::Formatted("data/%s", meshFile.CStr());
            if (!LoadLineMesh(path, m_graph))
                NVorn::LogProblem(NVorn::ESeverity::Error, sourceFile.CStr(), sourceLine, 0, "[LINEMESH] Couldn't load '%s' (linemesh '%s')\n", path.CStr(), name.CStr());
        }
        int v = m_graph.VertexCount();
        m_colours.SetCount(v * 4, 0.0f);
        for (int i = 0; i < v; ++i) {
            m_colours[i * 4 + 0] = m_colour.x;
            m_colours[i * 4 + 1] = m_colour.y;
            m_colours[i * 4 + 2] = m_colour.z;
            m_colours[i * 4 + 3] = m_colour.w;
        }
        // Travelers need somewhere to stand.
        if (travelers > 0 && v > 0) {
            for (int i = 0; i < v; ++i) m_colours[i * 4 + 3] = 0.01f;
            m_travelers.Resize(travelers);
            for (int i = 0; i < travelers; ++i) {
                CTraveler t;
                t.current = static_cast<int>(RandomFloat() * v);
                if (t.current >= v) t.current = v - 1;
                t.next = m_graph.Degree(t.current) > 0 ? m_graph.Neighbour(t.current, 0) : t.current;
                t.progress = RandomFloat();
                m_travelers.Add(t);
            }
        } else {
            for (int i = 0; i < v; ++i)
                if (m_graph.Degree(i) == 1) m_colours[i * 4 + 3] = 0;
        }
        m_startTravelers.Resize(m_travelers.Count());
        for (int i = 0; i < m_travelers.Count(); ++i) m_startTravelers.Add(m_travelers[i]);
        m_startColours.SetCount(m_colours.Count(), 0.0f);
        for (int i = 0; i < m_colours.Count(); ++i) m_startColours[i] = m_colours[i];
    }

    // The travelers move one step per step of the demo system's fixed clock.
    void Update(float t, float a) override {
        CEffect::Update(t, a);
        if (m_travelers.Count() == 0) return;
        if (m_history.Restarted(*this)) {
            // Back to the travelers and vertex colours Init left.
            for (int i = 0; i < m_travelers.Count(); ++i) m_travelers[i] = m_startTravelers[i];
            for (int i = 0; i < m_colours.Count(); ++i) m_colours[i] = m_startColours[i];
        }
        if (!owner->IsHistoryStep()) return;
        CRandomScope scope(m_history.Stream(*this));
        for (int i = 0; i < m_travelers.Count(); ++i) {
            m_colours[m_travelers[i].current * 4 + 3] = 0;
            m_colours[m_travelers[i].next * 4 + 3] = 0;
        }
        for (int i = 0; i < m_travelers.Count(); ++i) {
            CTraveler& traveler = m_travelers[i];
            traveler.progress += kTravelStep;
            while (traveler.progress >= 1) {
                traveler.progress -= 1;
                int previous = traveler.current;
                traveler.current = traveler.next;
                traveler.next = ChooseNext(traveler.current, previous);
            }
        }
        for (int i = 0; i < m_travelers.Count(); ++i) {
            const CTraveler& traveler = m_travelers[i];
            m_colours[traveler.current * 4 + 3] += kTravelGlow - traveler.progress * kTravelGlow;
            m_colours[traveler.next * 4 + 3] += traveler.progress * kTravelGlow;
        }
    }

    void Render(float, float) override {
        g_device->ResetState();
        if (m_graph.edges.Count() == 0) return;
        CMatrix4 transform;
        if (!m_transformName.IsEmpty() && owner->LookupValue(m_transformName, m_transformValue))
            transform = m_transformValue.ToMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixf(transform.m);
        g_device->SetLineWidth(3);
        g_device->SetVertexPointer(m_graph.vertices.Data(), 3, GL_FLOAT, 0);
        g_device->SetColorPointer(m_colours.Data(), 4, GL_FLOAT, 0);
        g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE);
        glDepthMask(GL_FALSE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDrawElements(GL_LINES, m_graph.edges.Count(), GL_UNSIGNED_INT, m_graph.edges.Data());
        g_device->SetLineWidth(1);
        glDepthMask(GL_TRUE);
        g_device->ResetArrays();
        glPopMatrix();
    }

private:
    // A random neighbour, drawn again while it is the vertex just left and
    // there is another way to go. A vertex without neighbours keeps the
    // traveler where it is.
    int ChooseNext(int current, int previous) {
        int n = m_graph.Degree(current);
        if (n == 0) return current;
        int next = current;
        for (int draw = 0; draw < kChoiceDraws; ++draw) {
            int k = static_cast<int>(RandomFloat() * n);
            if (k >= n) k = n - 1;
            next = m_graph.Neighbour(current, k);
            if (n == 1 || next != previous) break;
        }
        return next;
    }

    CLineMeshGraph m_graph;
    CVector4 m_colour;
    NVorn::CDynamicArray<float> m_colours; // r, g, b, a per vertex
    String m_transformName;
    CVariant m_transformValue; // reused every frame
    NVorn::CDynamicArray<CTraveler> m_travelers;
    NVorn::CDynamicArray<CTraveler> m_startTravelers; // as Init placed them
    NVorn::CDynamicArray<float> m_startColours;
    CEffectHistory m_history;
};

} // namespace

NVorn::CRegistered* NewEffect_LineMesh() { return VORN_NEW(CEffect_LineMesh); }
