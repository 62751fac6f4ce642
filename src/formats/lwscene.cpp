// lwscene.cpp - LightWave scene sections, items and their world and view
// matrices.
//
// Sections start at every line beginning with "Add", "Load" or "Plugin".
// Keyword tests are substring tests. Parent chains that loop are cut after
// as many steps as the scene has items; channels that were not read
// evaluate as 0 and leave the item's own transform at the identity.
#include "formats/lwscene.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>

#include <cmath>
#include <cstring>

using NVorn::LogF;
using NVorn::String;

namespace {

const unsigned int kObjectClassLow = 0x10000000u;
const unsigned int kObjectClassHigh = 0x1FFFFFFFu;
const unsigned int kIndexMask = 0x0FFFFFFFu;

// Unit vector, or zero for a vector shorter than 1e-6.
CVector3 NormalizeOrZero(const CVector3& v) {
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(len >= 1e-6f)) return CVector3(0, 0, 0);
    return v * (1.0f / len);
}

// 1/x, with 0 for a zero scale (no inverse exists; stay finite).
float SafeReciprocal(float x) {
    if (x == 0.0f) return 0.0f;
    float r = 1.0f / x;
    return std::isfinite(r) ? r : 0.0f;
}

int RequiredChannels(int motionKind) {
    return motionKind == CSceneObject::MotionCamera ? 6 : 9;
}

void LogBadEnvelope(const CSceneText& block) {
    String s = block.ToString();
    LogF("CSceneObject::ReadObject: Fucked Envelope: %s", s.CStr());
}

} // namespace

// --- CSceneObject ------------------------------------------------------------

// Classifies the section by its first line, then reads name, motion channels and links.
bool CSceneObject::ReadObject(CSceneText text) {
    CSceneText first = text.PopLine();
    int kind;
    if (first.Contains("AddCamera")) kind = ItemCamera;
    else if (first.Contains("AddLight")) kind = ItemLight;
    else if (first.Contains("Add") && first.Contains("Object")) kind = ItemNullObject;
    else if (first.Contains("LoadObjectLayer")) kind = ItemObjectLayer;
    else if (first.Contains("Plugin") && first.Contains("LW_MasterChannel")) kind = ItemMasterChannel;
    else return false;
    m_kind = kind;

    if (kind == ItemMasterChannel) {
        text.PopLine();
        text.PopLine();
        CSceneText line = text.PopLine();
        line.PopToken("\"");
        m_name = line.PopToken("\"").ToString();
        text.PopLine();
        CSceneText block = text.PopToken("}\n");
        m_channels.SetCount(1);
        if (!m_channels[0].ReadEnvelope(block)) LogBadEnvelope(block);
        return true;
    }

    if (kind == ItemObjectLayer) {
        CSceneText path = first;
        path.PopToken(" ");
        path.PopToken(" ");
        const char* slash = nullptr;
        for (const char* p = path.Begin(); p < path.End(); ++p)
            if (*p == '/') slash = p;
        CSceneText file(slash ? slash + 1 : path.Begin(), path.End());
        m_fileName = file.ToString();
        m_name = file.PopToken(".").ToString();
    } else {
        m_name = first.AfterFirstSpace().ToString();
    }

    CSceneText line = text.PopLine();
    if (line.Contains("Name")) {
        m_name = line.AfterFirstSpace().ToString();
        line = text.PopLine();
    }
    while (!line.Contains("Motion") && !text.IsEmpty()) line = text.PopLine();
    if (line.Contains("ObjectMotion")) m_motionKind = MotionObject;
    else if (line.Contains("LightMotion")) m_motionKind = MotionLight;
    else if (line.Contains("CameraMotion")) m_motionKind = MotionCamera;
    else {
        m_motionKind = MotionNone;
        return true;
    }

    line = text.PopLine();
    if (!line.Contains("NumChannels")) return true;
    int count = line.AfterFirstSpace().ToInt();
    if (count != RequiredChannels(m_motionKind)) return true;

    m_channels.SetCount(count);
    for (int c = 0; c < count; ++c) {
        text.PopLine();
        CSceneText block = text.PopToken("}\n");
        if (!m_channels[c].ReadEnvelope(block)) LogBadEnvelope(block);
    }

    CSceneText rest = text;
    rest.StripLeading();
    CSceneText search = rest;
    while (!search.IsEmpty()) {
        CSceneText l = search.PopLine();
        if (l.Contains("ParentItem")) {
            m_parentId = static_cast<int>(ParseSceneHexId(l.AfterFirstSpace()));
            break;
        }
    }

    if (kind == ItemCamera) {
        CSceneText run = rest;
        for (;;) {
            CSceneText l = run.PopLine();
            if (l.Contains("HController")) m_controllerFlags |= ControlH;
            else if (l.Contains("PController")) m_controllerFlags |= ControlP;
            else if (l.Contains("BController")) m_controllerFlags |= ControlB;
            else {
                if (m_controllerFlags && l.Contains("TargetItem"))
                    m_targetId = static_cast<int>(ParseSceneHexId(l.AfterFirstSpace()));
                break;
            }
        }
    }
    return true;
}

bool CSceneObject::HasMotion() const {
    return m_motionKind >= MotionObject && m_motionKind <= MotionCamera &&
           m_channels.Count() >= RequiredChannels(m_motionKind);
}

float CSceneObject::Evaluate(float time, int channel) const {
    if (channel < 0 || channel >= m_channels.Count()) return 0.0f;
    return m_channels[channel].Evaluate(time);
}

// The item's own T·R·S (or its inverse); the identity without motion.
CMatrix4 CSceneObject::GetLocalMatrix(float time, bool inverse) const {
    if (!HasMotion()) return CMatrix4();
    float x = Evaluate(time, 0), y = Evaluate(time, 1), z = Evaluate(time, 2);
    float h = Evaluate(time, 3), p = Evaluate(time, 4), b = Evaluate(time, 5);
    float sx = 1, sy = 1, sz = 1;
    if (m_motionKind == MotionObject) {
        sx = Evaluate(time, 6);
        sy = Evaluate(time, 7);
        sz = Evaluate(time, 8);
    }
    if (!inverse) {
        CMatrix4 T = CMatrix4::Translation(x, y, -z);
        CMatrix4 R = CMatrix4::RotationY(-h) * CMatrix4::RotationX(-p) * CMatrix4::RotationZ(b);
        return T * R * CMatrix4::Scale(sx, sy, sz);
    }
    CMatrix4 Ti = CMatrix4::Translation(-x, -y, z);
    CMatrix4 Ri = CMatrix4::RotationZ(-b) * CMatrix4::RotationX(p) * CMatrix4::RotationY(h);
    return CMatrix4::Scale(SafeReciprocal(sx), SafeReciprocal(sy), SafeReciprocal(sz)) * Ri * Ti;
}

// The object parent of this item, or null (no parent, or a light or camera).
const CSceneObject* CSceneObject::GetParent() const {
    unsigned int pid = static_cast<unsigned int>(m_parentId);
    if (pid < kObjectClassLow || pid > kObjectClassHigh || !m_owner) return nullptr;
    return m_owner->GetObject(static_cast<int>(pid & kIndexMask));
}

// World = P·T·R·S up the parent chain, walked iteratively: a chain longer
// than the scene's item count loops, and is cut there as if it ended.
CMatrix4 CSceneObject::GetMatrix(float time, bool inverse) const {
    CMatrix4 m = GetLocalMatrix(time, inverse);
    int steps = m_owner ? m_owner->GetItemCount() : 0;
    for (const CSceneObject* p = GetParent(); p && steps > 0; p = p->GetParent(), --steps)
        m = inverse ? m * p->GetLocalMatrix(time, true) : p->GetLocalMatrix(time, false) * m;
    return m;
}

CVector3 CSceneObject::GetPosition(float time) const {
    if (m_motionKind == MotionNone) return CVector3(0, 0, 0);
    return GetMatrix(time, false).GetTranslation();
}

// --- CScene ------------------------------------------------------------------

void CScene::Clear() {
    m_items.Clear();
    m_cameras.Clear();
    m_objects.Clear();
    m_masters.Clear();
}

// Reads the whole stream (of known or unknown size), then parses the text.
bool CScene::Load(NVorn::CStream& stream) {
    if (!stream.IsOpen()) return false;
    int capacity = 1 << 16;
    int used = 0;
    char* buffer = static_cast<char*>(VORN_ALLOC(capacity));
    for (;;) {
        if (capacity - used < 4096) {
            if (capacity > (1 << 29)) break; // 512 MiB is no scene
            char* bigger = static_cast<char*>(VORN_ALLOC(capacity * 2));
            memcpy(bigger, buffer, static_cast<size_t>(used));
            VORN_FREE(buffer);
            buffer = bigger;
            capacity *= 2;
        }
        int got = stream.Read(buffer + used, capacity - used);
        if (got <= 0) break;
        used += got;
    }
    LoadText(buffer, used);
    VORN_FREE(buffer);
    return true;
}

namespace {

// Finds the next section start ("\nAdd", "\nLoad", "\nPlugin") at or after
// from, remembering each pattern's next hit so that the walk stays linear.
struct CSectionCutter {
    const char* end;
    const char* patterns[3] = {"\nAdd", "\nLoad", "\nPlugin"};
    const char* hits[3] = {nullptr, nullptr, nullptr};
    bool done[3] = {false, false, false};

    const char* Next(const char* from) {
        const char* best = nullptr;
        for (int i = 0; i < 3; ++i) {
            if (!done[i] && (!hits[i] || hits[i] < from)) {
                int at = CSceneText(from, end).Find(patterns[i]);
                hits[i] = at >= 0 ? from + at : nullptr;
                done[i] = at < 0;
            }
            if (hits[i] && (!best || hits[i] < best)) best = hits[i];
        }
        return best;
    }
};

} // namespace

// Cuts the text into sections, reads each, indexes items by kind, numbers duplicate names.
void CScene::LoadText(const char* text, int length) {
    Clear();
    if (!text || length <= 0) return;
    CSectionCutter cutter;
    cutter.end = text + length;
    const char* hit = cutter.Next(text);
    while (hit) {
        const char* start = hit + 1;
        hit = cutter.Next(start);
        const char* stop = hit ? hit + 1 : text + length;
        CSceneObject* item = VORN_NEW(CSceneObject, this);
        if (item->ReadObject(CSceneText(start, stop))) m_items.Add(item);
        else VORN_DELETE(item);
    }
    for (int i = 0; i < m_items.Count(); ++i) {
        switch (m_items[i]->GetKind()) {
        case CSceneObject::ItemNullObject:
        case CSceneObject::ItemObjectLayer:
            m_objects.Add(i);
            break;
        case CSceneObject::ItemCamera:
            m_cameras.Add(i);
            break;
        case CSceneObject::ItemMasterChannel:
            m_masters.Add(i);
            break;
        default:
            break;
        }
    }
    MakeNamesUnique();
}

// Items sharing a name become "name (1)", "name (2)", ... in item order.
void CScene::MakeNamesUnique() {
    int n = m_items.Count();
    NVorn::CDynamicArray<int> same;
    for (int i = 0; i < n; ++i) {
        String name = m_items[i]->GetName();
        same.SetCount(0);
        for (int j = 0; j < n; ++j)
            if (m_items[j]->GetName() == name) same.Add(j);
        if (same.Count() < 2) continue;
        for (int k = 0; k < same.Count(); ++k)
            m_items[same[k]]->SetName(String::Formatted("%s (%d)", name.CStr(), k + 1));
    }
}

int CScene::FindObject(const char* name) const {
    for (int i = 0; i < m_objects.Count(); ++i)
        if (m_items[m_objects[i]]->GetName() == name) return i;
    return -1;
}

const CSceneObject* CScene::GetObject(int index) const {
    if (index < 0 || index >= m_objects.Count()) return nullptr;
    return m_items[m_objects[index]];
}

const CSceneObject* CScene::GetCamera(int index) const {
    if (index < 0 || index >= m_cameras.Count()) return nullptr;
    return m_items[m_cameras[index]];
}

CMatrix4 CScene::GetObjectMatrix(float time, int index, bool inverse) const {
    const CSceneObject* o = GetObject(index);
    return o ? o->GetMatrix(time, inverse) : CMatrix4();
}

CMatrix4 CScene::GetObjectMatrix(float time, const char* name, bool inverse) const {
    return GetObjectMatrix(time, FindObject(name), inverse);
}

// The first camera whose name contains name; the first camera otherwise.
const CSceneObject* CScene::ChooseCamera(const char* name) const {
    if (m_cameras.Count() == 0) return nullptr;
    if (name && name[0]) {
        for (int i = 0; i < m_cameras.Count(); ++i) {
            const CSceneObject* c = m_items[m_cameras[i]];
            if (c->GetName().Contains("%s", name)) return c;
        }
    }
    return m_items[m_cameras[0]];
}

// Inverse world matrix, or a look-at view toward the target in controller mode.
CMatrix4 CScene::GetCameraMatrix(float time, const char* name) const {
    const CSceneObject* cam = ChooseCamera(name);
    if (!cam) return CMatrix4();
    if (!cam->GetControllerFlags()) return cam->GetMatrix(time, true);

    CVector3 eye = cam->GetPosition(time);
    CVector3 target(0, 0, 0);
    if (cam->GetTargetId() != -1) {
        const CSceneObject* t = GetObject(static_cast<int>(static_cast<unsigned int>(cam->GetTargetId()) & kIndexMask));
        if (t) target = t->GetPosition(time);
    }
    CVector3 f = NormalizeOrZero(target - eye);
    // World up (0, 1, 0) made perpendicular to the view direction.
    CVector3 up(-f.x * f.y, f.x * f.x + f.z * f.z, -f.y * f.z);
    return CMatrix4::LookAt(eye, target, up);
}

CVector3 CScene::GetCameraPosition(float time, const char* name) const {
    const CSceneObject* cam = ChooseCamera(name);
    return cam ? cam->GetPosition(time) : CVector3(0, 0, 0);
}

// The latest last-key time over the channels (0 at least).
float CScene::GetObjectEndTime(int index) const {
    const CSceneObject* o = GetObject(index);
    if (!o) return 0.0f;
    float end = 0.0f;
    for (int c = 0; c < o->GetChannelCount(); ++c) {
        const CEnvelope& e = o->GetChannel(c);
        if (e.GetKeyCount() > 0 && e.GetKey(e.GetKeyCount() - 1).time > end) end = e.GetKey(e.GetKeyCount() - 1).time;
    }
    return end;
}

// The earliest first-key time over the channels (99999 without keys).
float CScene::GetObjectStartTime(int index) const {
    const CSceneObject* o = GetObject(index);
    if (!o) return 0.0f;
    float start = 99999.0f;
    for (int c = 0; c < o->GetChannelCount(); ++c) {
        const CEnvelope& e = o->GetChannel(c);
        if (e.GetKeyCount() > 0 && e.GetKey(0).time < start) start = e.GetKey(0).time;
    }
    return start;
}

// One point per X key: the keys' X, Y, Z values as written in the file.
bool CScene::GetObjectKeyPath(const char* name, int& index, NVorn::CDynamicArray<CVector3>& points) const {
    index = FindObject(name);
    const CSceneObject* o = GetObject(index);
    if (!o || o->GetMotionKind() == CSceneObject::MotionNone) return false;
    points.SetCount(0);
    if (o->GetChannelCount() < 3) return true;
    const CEnvelope& cx = o->GetChannel(0);
    const CEnvelope& cy = o->GetChannel(1);
    const CEnvelope& cz = o->GetChannel(2);
    int n = cx.GetKeyCount();
    points.SetCount(n);
    for (int j = 0; j < n; ++j) {
        // A channel with fewer keys than X is sampled at the X key's time.
        float t = cx.GetKey(j).time;
        float y = j < cy.GetKeyCount() ? cy.GetKey(j).value : cy.Evaluate(t);
        float z = j < cz.GetKeyCount() ? cz.GetKey(j).value : cz.Evaluate(t);
        points[j] = CVector3(cx.GetKey(j).value, y, z);
    }
    return true;
}

float CScene::GetMasterValue(float time, int index) const {
    if (index < 0 || index >= m_masters.Count()) return 0.0f;
    return m_items[m_masters[index]]->Evaluate(time, 0);
}
