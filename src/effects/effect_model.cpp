// effect_model.cpp - "model": a passive resource holding a static model.
// The model comes from its cache "data/<modelfile>.bin" when that reads, or
// else from the LightWave object "data/<modelfile>", which is then cached.
// Lines of an optional "materials" block, named after meshes, give those
// meshes their materials. The CModel is published under the empty value name.
// Depends on: effect base, model (meshes, cache, materials), demo system
// (palette), log.
#include "timeline/effect.h"
#include "effects/effect_registry.h"
#include "effects/effect_texture.h"

#include "timeline/demosystem.h"
#include "formats/model.h"
#include "effects/model_material.h"
#include "effects/published.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

using NVorn::String;

namespace {

class CEffect_Model : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("modelfile", m_fileName, "");
        if (!m_fileName.IsEmpty()) Load();
        CContainer* materials = node.Find("materials");
        for (int i = 0; materials && i < materials->GetChildCount(); ++i) {
            CContainer* line = materials->GetChild(i);
            String meshName = line->GetKeyword();
            // A line naming no mesh is ignored, and left unread so that a
            // check of the script points at it.
            for (int m = 0; m < m_model.GetMeshCount(); ++m) {
                CMesh* mesh = m_model.GetMesh(m);
                if (mesh->m_name == meshName) {
                    line->MarkRead();
                    ReadMeshMaterial(*mesh, line, *owner);
                }
            }
        }
        SetValue("", PublishedObject(&m_model));
        MakePassive(*this);
    }

private:
    void Load() {
        String cache = String::Formatted("data/%s.bin", m_fileName.CStr());
        if (m_model.LoadBin(cache)) return;
        String source = String::Formatted("data/%s", m_fileName.CStr());
        if (!m_model.LoadLWO(source)) {
            NVorn::LogF("[MODEL] Couldn't open '%s' (model '%s')\n", source.CStr(), name.CStr());
            return;
        }
        // A file that gave nothing is not cached: a cache of nothing would
        // hide the object once it is fixed.
        if (m_model.GetMeshCount() == 0) {
            NVorn::LogF("[MODEL] '%s' holds no surfaces: can't make a model of it (model '%s')\n", source.CStr(),
                        name.CStr());
            return;
        }
        m_model.SaveBin(cache);
    }

    String m_fileName;
    CModel m_model;
};

} // namespace

NVorn::CRegistered* NewEffect_Model() { return VORN_NEW(CEffect_Model); }
