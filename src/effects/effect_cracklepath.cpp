// effect_cracklepath.cpp - "cracklepath": branching glowing cracks along the
// key paths of LightWave scene objects, grown once at Init by the trail set
// and lit each frame by a spot running along each path on the show clock.
// Depends on: effect base, demo system (palette, value look-ups), scene,
// trail set, log.
#include "timeline/effect.h"
#include "effects/effect_registry.h"
#include "effects/published.h"

#include "timeline/demosystem.h"
#include "formats/lwscene.h"
#include "formats/trail.h"
#include "effects/trail_draw.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/string.h>

using NVorn::String;

namespace {

class CEffect_CracklePath : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        String textureName;
        node.GetString("texture", textureName, "");
        CTexture* texture = FindPublished<CTexture>(*this, "texture", textureName, KeyLine(node, "texture"));
        CVector4 colour = owner->LookupColor("color", &node, 0, 1, 0, 1);
        // Each line names a scene effect and an object of its scene; lines
        // with fewer values are not read (and a check reports them).
        if (CContainer* objects = node.Find("sceneobjects")) {
            for (int i = 0; i < objects->GetChildCount(); ++i) {
                CContainer* line = objects->GetChild(i);
                if (line->GetValueCount() < 2) continue;
                String sceneName = line->GetValue(0).ToString();
                String objectName = line->GetValue(1).ToString();
                // A name of the wrong kind was reported as such: not again as missing.
                bool reported = false;
                const CScene* scene =
                    FindPublished<const CScene>(*this, "sceneobjects", String::Formatted("%s.%s", sceneName.CStr(), "sceneobj"),
                                                line->GetLine(), nullptr, &reported);
                if (!scene) {
                    if (!reported) NVorn::LogF("ERROR, SCENE MISSING: %s\n", sceneName.CStr());
                    continue;
                }
                if (!m_trails.AddPath(*scene, objectName))
                    NVorn::LogF("[CRACKLEPATH] '%s' (%s:%d): object '%s' of scene '%s' missing or without position "
                                "keys\n",
                                name.CStr(), line->GetFile().CStr(), line->GetLine(), objectName.CStr(),
                                sceneName.CStr());
            }
        }
        m_trails.SetTexture(texture);
        m_trails.SetColor(colour.x, colour.y, colour.z, colour.w);
        m_trails.Build();
    }

    void Update(float t, float a) override {
        CEffect::Update(t, a);
        m_trails.Update(t);
    }

    void Render(float, float) override { DrawTrails(m_trails); }

private:
    CTrailSet m_trails;
};

} // namespace

NVorn::CRegistered* NewEffect_CracklePath() { return VORN_NEW(CEffect_CracklePath); }
