// scene_values.cpp - the "testscene" and "testring" test effects.
#include "support/scene_values.h"

#include "effects/published.h"

#include "script/container.h"
#include "timeline/effect.h"
#include "formats/lwscene.h"
#include "formats/model.h"

#include <vorn/func/classregistry.h>
#include <vorn/func/filestream.h>
#include <vorn/func/string.h>

namespace {

class CTestScene : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        NVorn::String file;
        node.GetString("file", file, "");
        NVorn::CFileReader reader(NVorn::String::Formatted("data/%s", file.CStr()));
        if (m_scene.Load(reader)) SetValue("sceneobj", PublishedObject(&m_scene));
    }

private:
    // Kept as a member because the published object points at it.
    CScene m_scene;
};

class CTestRing : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        float size = 2.25f;
        node.GetFloat("size", size, 2.25f);
        CVector4 color(1, 1, 1, 1);
        if (CContainer* line = node.Find("color")) {
            // The colour comes from the line's second value; a "color" line with only one value
            // keeps opaque white.
            if (line->GetValueCount() > 1) color = line->GetValue(1).ToVector4();
        }
        CMesh* mesh = VORN_NEW(CMesh);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // Corners are scaled by size in x and z with y at 0, so the default 2.25 spans -2.25
            // to 2.25, a square 4.5 wide.
            mesh->m_positions.Add(CVector3(c[0] * size, 0, c[1] * size));
            mesh->m_normals.Add(CVector3(0, 1, 0));
            mesh->m_texCoords.Add(CVector2(0, 0));
        }
        // Two triangles, 0-1-2 and 0-2-3, cover the square.
        for (int i : {0, 1, 2, 0, 2, 3}) mesh->m_indices.Add(i);
        mesh->m_color = color;
        m_model.AddMesh(mesh);
        SetValue("", PublishedObject(&m_model));
    }

private:
    CModel m_model;
};

} // namespace

void RegisterSceneValueEffects() {
    // The static flag makes later calls do nothing, so the names are not registered twice.
    static bool done = false;
    if (done) return;
    done = true;
    NVorn::Register("CTestScene", "testscene", VORN_CLASS_FACTORY(CTestScene));
    NVorn::Register("CTestRing", "testring", VORN_CLASS_FACTORY(CTestRing));
}
