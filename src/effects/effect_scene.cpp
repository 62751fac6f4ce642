// effect_scene.cpp - "scene": a LightWave scene from data/ on the timeline.
// Every frame it publishes, at scene time (localtime + timeoffset) *
// timescale, each camera's view matrix and position ("<camera>.transform",
// "<camera>.pos"; a camera named "Camera" as "camera"), each object's world
// matrix under the object's name and each master channel's value under its
// name; the CScene itself is "sceneobj" for effects that query it.
// Depends on: effect base, scene reader, file streams, log, counter.
#include "timeline/effect.h"
#include "effects/effect_registry.h"

#include "formats/lwscene.h"
#include "effects/published.h"

#include <vorn/base/log.h>
#include <vorn/base/sys.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/filestream.h>

using NVorn::String;

namespace {

// The view matrix of the camera at index: the inverse world matrix, or in
// controller mode a look-at toward its target. The scene's own query picks
// its camera by a name substring, which for a camera whose name is part of
// an earlier camera's name finds that earlier one; this evaluates exactly
// the camera meant.
CMatrix4 OwnCameraMatrix(const CScene& scene, int index, float time) {
    const CSceneObject* camera = scene.GetCamera(index);
    if (!camera) return CMatrix4();
    if (!camera->GetControllerFlags()) return camera->GetMatrix(time, true);
    CVector3 eye = camera->GetPosition(time);
    CVector3 target(0, 0, 0);
    if (camera->GetTargetId() != -1) {
        const CSceneObject* t = scene.GetObject(static_cast<int>(static_cast<unsigned>(camera->GetTargetId()) & 0x0FFFFFFFu));
        if (t) target = t->GetPosition(time);
    }
    CVector3 d = target - eye;
    CVector3 f = d.Length() >= 1e-6f ? d * (1.0f / d.Length()) : CVector3(0, 0, 0);
    // World up (0, 1, 0) made perpendicular to the view direction.
    CVector3 up(-f.x * f.y, f.x * f.x + f.z * f.z, -f.y * f.z);
    return CMatrix4::LookAt(eye, target, up);
}

class CEffect_Scene : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("file", m_fileName, "");
        node.GetFloat("timescale", m_timeScale, 1.0f);
        node.GetFloat("timeoffset", m_timeOffset, 0.0f);
        if (m_fileName.IsEmpty()) {
            NVorn::Log("No filename given\n");
            NVorn::LogF("[SCENE]   (%s:%d: scene '%s' has no \"file\")\n", sourceFile.CStr(), sourceLine, name.CStr());
            return;
        }
        String path = String::Formatted("data/%s", m_fileName.CStr());
        uint64_t start = NVorn::GetCounter();
        NVorn::CFileReader reader(path);
        if (m_scene.Load(reader)) {
            double ms = static_cast<double>(NVorn::GetCounter() - start) * 1000.0 / static_cast<double>(NVorn::GetFrequency());
            NVorn::LogF("[SCENE] '%s' Loaded, %.2f ms\n", path.CStr(), ms);
            for (int i = 0; i < m_scene.GetObjectCount(); ++i) NVorn::LogF("object %d: %s\n", i, m_scene.GetObjectName(i).CStr());
            for (int i = 0; i < m_scene.GetMasterCount(); ++i) NVorn::LogF("master %d: %s\n", i, m_scene.GetMasterName(i).CStr());
            SetValue("sceneobj", PublishedObject(&m_scene));
            PrepareNames();
        } else {
            NVorn::LogF("Error loading '%s'\n", path.CStr());
        }
        Update(0, 0);
    }

    void Update(float t, float a) override {
        CEffect::Update(t, a);
        float time = (t + m_timeOffset) * m_timeScale;
        for (int i = 0; i < m_scene.GetCameraCount(); ++i) {
            const NVorn::String& own = m_cameraNames[i];
            CMatrix4 view = m_cameraAmbiguous[i] ? OwnCameraMatrix(m_scene, i, time) : m_scene.GetCameraMatrix(time, own);
            SetValue(m_cameraTransformNames[i], CVariant(view));
            SetValue(m_cameraPosNames[i], CVariant(m_scene.GetCamera(i)->GetPosition(time)));
        }
        for (int i = 0; i < m_scene.GetObjectCount(); ++i)
            SetValue(m_objectNames[i], CVariant(m_scene.GetObjectMatrix(time, i, false)));
        for (int i = 0; i < m_scene.GetMasterCount(); ++i) SetValue(m_masterNames[i], CVariant(m_scene.GetMasterValue(time, i)));
    }

private:
    // The value names, once: nothing is formatted per frame.
    void PrepareNames() {
        int cameras = m_scene.GetCameraCount();
        for (int i = 0; i < cameras; ++i) {
            String own = m_scene.GetCameraName(i);
            String published = own == "Camera" ? String("camera") : own;
            m_cameraNames.Add(own);
            m_cameraTransformNames.Add(String::Formatted("%s.transform", published.CStr()));
            m_cameraPosNames.Add(String::Formatted("%s.pos", published.CStr()));
            // The scene's name query takes the first camera whose name
            // contains the given one.
            bool ambiguous = own.IsEmpty() && i > 0;
            for (int j = 0; j < i && !ambiguous; ++j) ambiguous = m_scene.GetCameraName(j).Contains("%s", own.CStr());
            m_cameraAmbiguous.Add(ambiguous);
        }
        for (int i = 0; i < m_scene.GetObjectCount(); ++i) m_objectNames.Add(m_scene.GetObjectName(i));
        for (int i = 0; i < m_scene.GetMasterCount(); ++i) m_masterNames.Add(m_scene.GetMasterName(i));
    }

    CScene m_scene;
    String m_fileName;
    float m_timeScale = 1.0f;
    float m_timeOffset = 0.0f;
    NVorn::CDynamicArray<String> m_cameraNames;
    NVorn::CDynamicArray<String> m_cameraTransformNames;
    NVorn::CDynamicArray<String> m_cameraPosNames;
    NVorn::CDynamicArray<bool> m_cameraAmbiguous;
    NVorn::CDynamicArray<String> m_objectNames;
    NVorn::CDynamicArray<String> m_masterNames;
};

} // namespace

NVorn::CRegistered* NewEffect_Scene() { return VORN_NEW(CEffect_Scene); }
