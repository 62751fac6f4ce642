// lwscene.h - CScene: a LightWave scene evaluated on demand.
//
// Keeps the scene's items (null objects, object layers, lights, cameras,
// master channels), their names, motion channels, parent and target links,
// and answers for any time where each object and camera is. Reads no
// geometry and draws nothing. Matrices are column-major (vecmath.h); item
// ids in the file are LightWave's: top four bits the class (1 = object),
// low 28 bits the object index.
// Depends on: lwscene_envelope, vecmath, vorn streams and arrays.
#pragma once

#include "formats/lwscene_envelope.h"
#include <vorn/math/vecmath.h>

#include <vorn/func/dynamicarray.h>
#include <vorn/func/stream.h>
#include <vorn/func/string.h>

class CScene;

class CSceneObject {
public:
    enum Kind { ItemNone = 0, ItemNullObject = 1, ItemObjectLayer = 2, ItemLight = 3, ItemCamera = 4, ItemMasterChannel = 5 };
    enum Motion { MotionNone = 0, MotionObject = 1, MotionLight = 2, MotionCamera = 3 };
    enum Controller { ControlP = 1, ControlH = 2, ControlB = 4 };

    explicit CSceneObject(CScene* owner) : m_owner(owner) {}

    // Parses one section; false if its first line names no known item kind.
    bool ReadObject(CSceneText text);
    bool ReadObject(const NVorn::String& text) { return ReadObject(CSceneText(text)); }

    // World matrix (or its inverse) at time, parents included.
    CMatrix4 GetMatrix(float time, bool inverse) const;
    // Translation of the world matrix; (0, 0, 0) without motion.
    CVector3 GetPosition(float time) const;
    // The channel's value at time; 0 for a channel that was not read.
    float Evaluate(float time, int channel) const;

    int GetKind() const { return m_kind; }
    int GetMotionKind() const { return m_motionKind; }
    int GetTargetId() const { return m_targetId; }
    int GetControllerFlags() const { return m_controllerFlags; }
    int GetParentId() const { return m_parentId; }
    const NVorn::String& GetName() const { return m_name; }
    void SetName(const NVorn::String& name) { m_name = name; }
    const NVorn::String& GetFileName() const { return m_fileName; }
    int GetChannelCount() const { return m_channels.Count(); }
    const CEnvelope& GetChannel(int i) const { return m_channels[i]; }

    // The item's own transform (or its inverse), without parents.
    CMatrix4 GetLocalMatrix(float time, bool inverse) const;
    // The object this item is parented to; null for none or a non-object.
    const CSceneObject* GetParent() const;

private:
    bool HasMotion() const;

    CScene* m_owner;
    NVorn::CDynamicArray<CEnvelope> m_channels;
    int m_kind = ItemNone;
    int m_motionKind = MotionNone;
    int m_targetId = -1;
    int m_controllerFlags = 0;
    int m_parentId = 0;
    NVorn::String m_name;
    NVorn::String m_fileName;
};

class CScene {
public:
    CScene() = default;
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Parses the whole scene; false (with one problem line naming the file)
    // when the stream is not open, is empty or does not start with "LWSC".
    bool Load(NVorn::CStream& stream);
    // Parses scene text already in memory.
    void LoadText(const char* text, int length);
    void Clear();

    // Exact, case-sensitive; -1 if none.
    int FindObject(const char* name) const;
    int GetObjectCount() const { return m_objects.Count(); }
    int GetCameraCount() const { return m_cameras.Count(); }
    int GetMasterCount() const { return m_masters.Count(); }
    int GetItemCount() const { return m_items.Count(); }
    NVorn::String GetObjectName(int i) const { return m_items[m_objects[i]]->GetName(); }
    NVorn::String GetCameraName(int i) const { return m_items[m_cameras[i]]->GetName(); }
    NVorn::String GetMasterName(int i) const { return m_items[m_masters[i]]->GetName(); }
    const CSceneObject* GetItem(int i) const { return m_items[i]; }
    // Null when out of range.
    const CSceneObject* GetObject(int index) const;
    const CSceneObject* GetCamera(int index) const;

    CMatrix4 GetObjectMatrix(float time, int index, bool inverse) const;
    CMatrix4 GetObjectMatrix(float time, const char* name, bool inverse) const;
    // View matrix (world to camera) of the first camera whose name contains
    // name (the first camera when empty or unmatched); identity without cameras.
    CMatrix4 GetCameraMatrix(float time, const char* name) const;
    CVector3 GetCameraPosition(float time, const char* name) const;
    float GetObjectEndTime(int index) const;
    float GetObjectStartTime(int index) const;
    // One point per key of channel 0: the keys' values in channels 0, 1, 2.
    bool GetObjectKeyPath(const char* name, int& index, NVorn::CDynamicArray<CVector3>& points) const;
    float GetMasterValue(float time, int index) const;

private:
    friend class CSceneObject;
    const CSceneObject* ChooseCamera(const char* name) const;
    void MakeNamesUnique();

    NVorn::CDynamicArrayOwned<CSceneObject> m_items;
    NVorn::CDynamicArray<int> m_cameras;
    NVorn::CDynamicArray<int> m_objects;
    NVorn::CDynamicArray<int> m_masters;
};
