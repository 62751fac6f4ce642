// effect_midicubes.cpp - "midicubes": one model instance per note of a MIDI
// time window, laid along the straight line from a scene object's first to
// its last position (note time maps linearly to distance). When the show
// reaches a cube's note, the cube jumps up by five times (level + 1) within
// 1/30 s and one of its meshes (mesh 2) takes a colour drawn at random from
// the "colors" list.
// Depends on: the midisync effect, demo system (value look-ups), scene,
// model, random generator, device (state), GLEW.
#include "effects/effect_midicubes.h"
#include "effects/effect_registry.h"
#include "effects/published.h"
#include <vorn/base/problem.h>

#include "timeline/demosystem.h"
#include "timeline/history.h"
#include "formats/lwscene.h"
#include "formats/model.h"
#include "gfx/ogldevice.h"
#include <vorn/math/random.h>

#include <vorn/base/log.h>
#include <vorn/func/growarray.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/base/sys.h>

#include <GL/glew.h>

namespace {

// Seconds of MIDI time to the end of a path, for the far end of the line.
const float kPathEndTime = 999999.0f;
// Mesh of the cube model that takes the colour of the note.
const int kColouredMesh = 2;
// Kick: full height (5 x strength) 1/30 s after the note.
const float kKickRate = 30.0f;
const float kKickHeight = 5.0f;

} // namespace

void CEffect_MidiCubes::Init(CContainer& node) {
    CEffect::Init(node);
    m_lastTime = -1;
    m_cursor = 0;
    node.GetString("midisync", m_midiName, "");
    node.GetVec3("pingoffset", m_pingOffset, CVector3(0, 10, 0));
    NVorn::String sceneName, pathName, modelPath;
    node.GetString("arrayscene", sceneName, "");
    node.GetString("arraypath", pathName, "");
    node.GetString("cubemodel", modelPath, "");
    float cubeScale, windowStart, windowEnd;
    node.GetFloat("cubescale", cubeScale, 1.0f);
    node.GetFloat("midistarttime", windowStart, 0.0f);
    node.GetFloat("midiendtime", windowEnd, 0.0f);
    node.GetFloat("timeshift", m_timeShift, 0.0f);
    ReadColors(node);

    // The midisync effect publishes itself once it read its file.
    // A reference of the wrong kind is reported by the look-up, not again here.
    bool reported = false;
    m_midiSync =
        FindPublished<CEffect_MidiSync>(*this, "midisync", m_midiName, KeyLine(node, "midisync"), nullptr, &reported);
    if (!m_midiSync) {
        if (reported) return;
        NVorn::LogFAt(NVorn::ELogLevel::Error,
                      "[MIDI] %s:%d: midicubes '%s': \"midisync\" '%s' names no midisync effect that read its file\n",
                      sourceFile.CStr(), sourceLine, name.CStr(), m_midiName.CStr());
        NVorn::RecordProblem(NVorn::ESeverity::Error, sourceFile.CStr(), sourceLine, 0,
                             NVorn::String::Formatted("\"midisync\" '%s' names no midisync effect that read its file",
                                                      m_midiName.CStr()));
        return;
    }

    // The notes of the window [windowStart, windowEnd), one cube each.
    const NVorn::CDynamicArray<CMidiNote>& notes = m_midiSync->GetNotes();
    int first = CountMidiNotesBefore(notes, windowStart);
    int last = CountMidiNotesBefore(notes, windowEnd);
    if (last > first) m_cubes.Resize(last - first);
    for (int i = first; i < last; ++i) {
        CCube cube;
        cube.note = notes[i].note;
        cube.noteTime = notes[i].time;
        cube.level = notes[i].level;
        m_cubes.Add(cube);
    }
    PlaceCubes(sceneName, pathName, modelPath, windowStart, windowEnd, cubeScale, KeyLine(node, "arrayscene"),
               KeyLine(node, "cubemodel"));
}

// Each line of the "colors" block is one 4-vector colour; other lines are
// reported with their place and left out.
void CEffect_MidiCubes::ReadColors(CContainer& node) {
    CContainer* block = node.Find("colors");
    if (!block) return;
    for (int i = 0; i < block->GetChildCount(); ++i) {
        CContainer* line = block->GetChild(i);
        const CVariant& colour = line->GetValue(0);
        if (colour.GetKind() == CVariant::kVector4) {
            AddGrown(m_colors, colour.ToVector4());
        } else {
            NVorn::LogProblem(NVorn::ESeverity::Warning, line->GetFile().CStr(), line->GetLine(), 0, "SCRIPT: %s:%d: a line of \"colors\" is no colour (r g b a); left out\n", line->GetFile().CStr(),
                        line->GetLine());
        }
    }
}

// The line of cubes: from the path object's position at time 0 towards its
// final position, one unit of window time per k units of distance, so the
// whole window spans the whole line.
void CEffect_MidiCubes::PlaceCubes(const NVorn::String& sceneName, const NVorn::String& pathName,
                                   const NVorn::String& modelPath, float windowStart, float windowEnd, float cubeScale,
                                   int sceneLine, int modelLine) {
    NVorn::String scenePath = NVorn::String::Formatted("%s.%s", sceneName.CStr(), "sceneobj");
    bool reported = false;
    CScene* scene = FindPublished<CScene>(*this, "arrayscene", scenePath, sceneLine, nullptr, &reported);
    int object = scene ? scene->FindObject(pathName) : -1;
    if (object < 0) {
        if (reported) return;
        NVorn::LogProblem(NVorn::ESeverity::Error, sourceFile.CStr(), sourceLine, 0, "[MIDI] %s:%d: midicubes '%s': no scene object '%s' in scene '%s'; the cubes are not drawn\n",
                    sourceFile.CStr(), sourceLine, name.CStr(), pathName.CStr(), sceneName.CStr());
        return;
    }
    CModel* model = FindPublished<CModel>(*this, "cubemodel", modelPath, modelLine, nullptr, &reported);
    if (!model && !reported)
        NVorn::LogProblem(NVorn::ESeverity::Error, sourceFile.CStr(), sourceLine, 0, "[MIDI] %s:%d: midicubes '%s': \"cubemodel\" '%s' names no model; the cubes are not drawn\n",
                    sourceFile.CStr(), sourceLine, name.CStr(), modelPath.CStr());
    CVector3 start = scene->GetObjectMatrix(0.0f, object, false).GetTranslation();
    CVector3 end = scene->GetObjectMatrix(kPathEndTime, object, false).GetTranslation();
    m_pathEndTime = scene->GetObjectEndTime(object);
    CVector3 d = end - start;
    float length = d.Length();
    // A path that does not move stacks every cube at its start.
    CVector3 direction = length > 0 ? d * (1.0f / length) : CVector3();
    float perSecond = length / (windowEnd - windowStart); // cubes exist only when the window is not empty
    for (CCube& cube : m_cubes) {
        cube.model = model;
        cube.scale = cubeScale;
        cube.basePosition = start + direction * ((cube.noteTime - windowStart) * perSecond);
    }
    if (model && model->GetMeshCount() > 0) m_drawable.Resize(model->GetMeshCount()); // frames allocate nothing
}

// Cube j belongs to note j of the window; it is reached once the shifted
// time passes the note's time. Seeking back makes cubes whose notes lie
// ahead again unreached.
void CEffect_MidiCubes::Update(float t, float) {
    float e = t + m_timeShift;
    if (m_history.Restarted(*this)) {
        for (CCube& cube : m_cubes) {
            cube.triggerTime = -1;
            cube.kick = 0;
        }
        m_cursor = 0;
        m_lastTime = -1;
    }
    // Notes are reached (and cubes painted) on the demo system's fixed step
    // only; the kicks follow the frame's time.
    if (owner->IsHistoryStep()) ReachNotes(e);
    for (CCube& cube : m_cubes) {
        if (cube.triggerTime < 0) continue;
        float a = (e - cube.triggerTime) * kKickRate;
        a = a < 0 ? 0 : (a > 1 ? 1 : a);
        cube.kick = cube.strength * a * kKickHeight;
    }
}

void CEffect_MidiCubes::ReachNotes(float e) {
    CRandomScope scope(m_history.Stream(*this));
    if (m_lastTime < 0) m_lastTime = e;
    if (e < m_lastTime) {
        while (m_cursor > 0 && !(m_cubes[m_cursor - 1].noteTime < e)) {
            CCube& cube = m_cubes[--m_cursor];
            cube.triggerTime = -1;
            cube.kick = 0;
        }
    }
    int reached = m_cursor;
    while (reached < m_cubes.Count() && m_cubes[reached].noteTime < e) ++reached;
    for (int j = m_cursor; j < reached; ++j) {
        CCube& cube = m_cubes[j];
        cube.triggerTime = e;
        cube.strength = cube.level + 1.0f;
        int n = m_colors.Count();
        if (n > 0) {
            int index = static_cast<int>(RandomFloat() * static_cast<float>(n)) % n;
            cube.color = m_colors[index];
        } else {
            cube.color = CVector4(1, 1, 1, 1);
        }
    }
    m_cursor = reached;
    m_lastTime = e;
}

// Every cube shares the one "cubemodel"; cubes without it are not drawn.
void CEffect_MidiCubes::Render(float, float) {
    CModel* model = m_cubes.Count() > 0 ? m_cubes[0].model : nullptr;
    if (!model) return;
    g_device->ResetState();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_TEXTURE_2D);
    g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Models keep LightWave's clockwise front faces (as the object effect
    // draws them), whatever an earlier effect left set.
    glFrontFace(GL_CW);
    // An index past its mesh's arrays would make GL read outside them: such
    // meshes (filled by hand, out of step) are left out. Checked once per
    // frame, as an animated model may refill its meshes.
    m_drawable.SetCount(model->GetMeshCount());
    for (int i = 0; i < model->GetMeshCount(); ++i) {
        const CMesh* mesh = model->GetMesh(i);
        int vertices = mesh->m_positions.Count();
        bool inside = vertices > 0 && mesh->m_indices.Count() > 0;
        for (int index : mesh->m_indices) inside = inside && index >= 0 && index < vertices;
        m_drawable[i] = inside;
    }
    glMatrixMode(GL_MODELVIEW);
    for (const CCube& cube : m_cubes) {
        if (cube.model != model) continue;
        CVector3 p = cube.basePosition + cube.kickDirection * cube.kick;
        CMatrix4 transform = CMatrix4::Translation(p.x, p.y, p.z) * CMatrix4::Scale(cube.scale, cube.scale, cube.scale);
        glPushMatrix();
        glMultMatrixf(transform.m);
        for (int i = 0; i < model->GetMeshCount(); ++i) {
            if (!m_drawable[i]) continue;
            const CMesh* mesh = model->GetMesh(i);
            const CVector4& c = i == kColouredMesh && cube.triggerTime >= 0 ? cube.color : mesh->m_color;
            glColor4f(c.x, c.y, c.z, c.w);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, mesh->m_positions.Data());
            if (mesh->m_normals.Count() >= mesh->m_positions.Count()) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, 0, mesh->m_normals.Data());
            } else {
                glDisableClientState(GL_NORMAL_ARRAY);
            }
            glDrawElements(GL_TRIANGLES, mesh->m_indices.Count(), GL_UNSIGNED_INT, mesh->m_indices.Data());
        }
        glPopMatrix();
    }
    g_device->ResetArrays();
}

NVorn::CRegistered* NewEffect_MidiCubes() { return VORN_NEW(CEffect_MidiCubes); }
