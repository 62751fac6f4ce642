// effect_gitstext.cpp - "gitstext": short greets (one per line of the "text"
// block) placed at random around the path of a LightWave scene object,
// spread over the object's key time. Each greet is a row of font glyphs in a
// random palette colour that drifts with its own velocity; a block cursor
// flies in, types the letters one pixel column at a time under a rocking
// ring whose beams print the glyph's pixels, and flies out.
//
// Greet space: letter i covers x from w*i to w*(i+1), y from 0 (bottom) to h
// (top), z = 0; the font's glyph cell maps onto it whole.
//
// Caps: a greet holds at most 1,024 letters (kMaxGreetLetters; a greet is
// typed letter by letter over its share of the path, and a longer line could
// never be read): longer lines are cut, with a line at their script line.
// The "textcolors" and "text" blocks grow geometrically (load time linear
// in the script).
// Depends on: effect base, demo system (palette, value look-ups), scene
// (CScene), model (CModel ring), image (font pixels), device (state, texture,
// program, lines), random generator, GLEW.
#include "timeline/effect.h"
#include "effects/effect_gl.h"
#include "effects/effect_registry.h"
#include "effects/published.h"

#include "timeline/demosystem.h"
#include "timeline/history.h"
#include <vorn/func/growarray.h>
#include "formats/lwscene.h"
#include "formats/model.h"
#include "gfx/ogldevice.h"
#include <vorn/math/random.h>

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/sys.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/image.h>

#include <GL/glew.h>

#include <cmath>

using NVorn::String;

namespace {

const int kMaxGreetLetters = 1024;
const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
const float kRingRadius = 2.25f;     // of the ring model, in its own units
const float kPrintLife = 0.08f;      // seconds a print point lives
const int kSlots = 6;                // beam slots on the ring
const int kAttempts = 100;           // placement tries per greet
const float kCell = 1.0f / 16.0f;    // a glyph cell in texture units
// The font's cursor block (code 219: column 11, row 13).
const float kBlockU0 = 0.6875f, kBlockU1 = 0.75f, kBlockV0 = 0.8125f, kBlockV1 = 0.875f;

// The font layout: code c, taken as a signed byte, lies in column c % 16
// and row c / 16 (both truncated toward zero). Negative cells wrap like the
// texture does (GL_REPEAT).
void GlyphCell(char code, int& column, int& row) {
    int c = static_cast<signed char>(code);
    column = c % 16;
    row = c / 16;
}

// Per-pixel ink of the font image's glyphs: the alpha channel when the image
// has one, else its first channel.
class CGlyphMap {
public:
    void Attach(const NVorn::CImage* image) {
        m_image = nullptr;
        if (!image || !image->GetPixels()) return;
        const NVorn::CImage::CFormat& f = image->GetFormat();
        if (f.formatClass != NVorn::CImage::CFormat::CLASS_CHANNELS || f.bitsPerPixel % 8 || f.channels < 1) return;
        for (int i = 0; i < f.channels; ++i)
            if (f.depth[i] != 8) return;
        if (image->GetWidth() < 16 || image->GetHeight() < 16) return;
        m_channel = 0;
        for (int i = 0; i < f.channels; ++i)
            if (f.slot[i] == NVorn::CImage::CFormat::SLOT_ALPHA) m_channel = i;
        m_image = image;
        m_cellWidth = image->GetWidth() / 16;
        m_cellHeight = image->GetHeight() / 16;
    }
    bool IsValid() const { return m_image != nullptr; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    // Ink 0..255 of pixel (x, y) of the glyph's cell, y from the cell's top.
    int Value(char code, int x, int y) const {
        int column, row;
        GlyphCell(code, column, row);
        column = (column % 16 + 16) % 16;
        row = (row % 16 + 16) % 16;
        const NVorn::CImage::CFormat& f = m_image->GetFormat();
        const uint8_t* p = m_image->GetPixels() + static_cast<int64_t>(row * m_cellHeight + y) * f.rowBytes +
                           (column * m_cellWidth + x) * (f.bitsPerPixel / 8);
        return p[m_channel];
    }

private:
    const NVorn::CImage* m_image = nullptr;
    int m_channel = 0;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
};

// The parameters every greet shares.
struct CGreetStyle {
    float letterWidth = 5;
    float letterHeight = 4;
    float timeScale = 1;
    float pathEnd = 0; // the path object's latest key time
    const CGlyphMap* glyphs = nullptr;
};

struct CPrintPoint {
    CVector3 position;
    float time;
    int slot;
};

class CGreet {
public:
    // The text's quads, then the cursor block and the cursor quad (the letter
    // being typed, shown up to the cursor).
    void Build(const String& line, const CVector4& colour, const CGreetStyle& style) {
        m_text = line;
        m_style = &style;
        m_chars = line.Length();
        m_colour = colour;
        // Typing covers the greet's share of the path time.
        m_typingTime = style.pathEnd > 0 ? m_chars * style.letterWidth * style.timeScale / style.pathEnd : 0;
        int quads = m_chars + 2;
        m_positions.SetCount(quads * 12, 0.0f);
        m_texCoords.SetCount(quads * 8, 0.0f);
        m_colours.SetCount(quads * 16, 0.0f);
        for (int v = 0; v < quads * 4; ++v) {
            m_colours[v * 4 + 0] = colour.x;
            m_colours[v * 4 + 1] = colour.y;
            m_colours[v * 4 + 2] = colour.z;
            m_colours[v * 4 + 3] = 1.0f;
        }
        // Sized once: adding one index at a time would copy the array each time.
        m_indices.SetCount(quads * 6, 0u);
        for (int q = 0; q < quads; ++q) {
            const unsigned order[6] = {0, 1, 3, 1, 2, 3};
            for (int k = 0; k < 6; ++k) m_indices[q * 6 + k] = static_cast<unsigned>(4 * q) + order[k];
        }
        for (int i = 0; i < m_chars; ++i) LetterQuad(i, true);
        SetTexCoords(m_chars, kBlockU0, kBlockV0, kBlockU1, kBlockV1);
        for (int s = 0; s < kSlots; ++s) m_slotFree[s] = true;
        // A point lives kPrintLife seconds; a few glyph columns' worth wait
        // at once: room for them now, so typing allocates nothing.
        m_active.Resize(kSlots);
        m_pending.Resize(256);
    }

    // Back to the state after Build: nothing typed, no print point.
    void Restart() {
        m_progress = -1;
        m_typed = 0;
        m_typing = false;
        m_haveTime = false;
        m_lastTime = 0;
        m_theta = 0;
        m_lastColumn = -1;
        m_active.SetCount(0);
        m_pending.SetCount(0);
        for (int s = 0; s < kSlots; ++s) m_slotFree[s] = true;
    }

    // The animation step at the effect's local time t (typing, cursor, ring
    // and print beams).
    void Step(float t) {
        float dt = m_haveTime ? t - m_lastTime : 0;
        if (dt < 0) dt = 0;
        m_haveTime = true;
        m_lastTime = t;
        const float w = m_style->letterWidth, h = m_style->letterHeight;
        float n = static_cast<float>(m_chars);
        if (m_typingTime > 0) m_progress = (t - m_start) / m_typingTime;
        else m_progress = t < m_start ? -1.0f : 2.0f;
        m_typing = m_progress >= 0 && m_progress <= 1;
        m_typed = m_chars;
        if (m_progress < 0) {
            m_typed = 0;
            m_cursor = CVector3(m_progress * w * n * 3, h * 0.5f, 0);
        } else if (m_progress > 1) {
            m_cursor = CVector3(((m_progress - 1) * 3 + 1) * w * n, h * 0.5f, 0);
        } else {
            m_typed = static_cast<int>(std::floor(n * m_progress));
            if (m_typed > m_chars) m_typed = m_chars;
            m_cursor = CVector3(n * m_progress * w, h * 0.5f, 0);
        }
        UpdateQuads();

        m_theta += dt * (m_typing ? 5.0f : 1.0f);
        while (m_theta >= kTwoPi) m_theta -= kTwoPi;
        float rock = std::sin(m_theta) * std::cos(m_theta * 0.5f) * kPi;
        m_ring = CMatrix4::RotationX(rock) * CMatrix4::RotationZ(kPi * 0.5f) *
                 CMatrix4::Scale(h / kRingRadius, h / kRingRadius, h / kRingRadius);
        const float angles[kSlots] = {kPi * 0.25f, kPi * 0.5f, kPi * 0.75f, kPi * 1.75f, kPi * 1.5f, kPi * 1.25f};
        for (int s = 0; s < kSlots; ++s)
            m_slots[s] = m_ring.TransformPoint(
                CVector3(kRingRadius * std::cos(angles[s]), 0, kRingRadius * std::sin(angles[s])));

        AgePrintPoints(t);
        if (m_typing && m_typed < m_chars) PrintColumn(t);
    }

    void Draw(const CTexture* font, const CModel* ring, CProgram* shader) const {
        g_device->ResetState();
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.1f);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixf(m_matrix.m);
        glMultMatrixf(CMatrix4::RotationY(m_baseRotation.y).m);

        g_device->BindTexture(0, font);
        g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE);
        g_device->SetVertexPointer(m_positions.Data(), 3, GL_FLOAT, 0);
        g_device->SetColorPointer(m_colours.Data(), 4, GL_FLOAT, 0);
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
        glTexCoordPointer(2, GL_FLOAT, 0, m_texCoords.Data());
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        int quads = m_typing ? m_chars + 2 : m_chars + 1;
        glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_INT, m_indices.Data());
        glDisable(GL_ALPHA_TEST);
        g_device->ResetArrays();
        g_device->BindTexture(0, nullptr);

        glPushMatrix();
        glMultMatrixf(CMatrix4::Translation(m_cursor.x, m_cursor.y, m_cursor.z).m);
        glMultMatrixf(m_ring.m);
        g_device->UseProgram(shader);
        for (int i = 0; ring && i < ring->GetMeshCount(); ++i) DrawRingMesh(*ring->GetMesh(i));
        g_device->UseProgram(nullptr);
        g_device->ResetArrays();
        glPopMatrix();

        for (int i = 0; i < m_active.Count(); ++i)
            g_device->DrawLine(m_cursor + m_slots[m_active[i].slot], m_active[i].position, 1, 0, 0, 1);
        glPopMatrix();
    }

    String m_text;
    int m_chars = 0;
    CVector4 m_colour;
    float m_start = 0;
    CVector3 m_point;
    CVector3 m_velocity;
    CVector3 m_baseRotation;
    float m_randomFactor = 1; // kept with the greet; the drawing does not use it
    CMatrix4 m_matrix;

private:
    // Quad q's four corners: bottom-left, top-left, top-right, bottom-right.
    void SetQuad(int q, float x0, float y0, float x1, float y1) {
        float* p = &m_positions[q * 12];
        const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        for (int k = 0; k < 4; ++k) {
            p[k * 3 + 0] = corners[k][0];
            p[k * 3 + 1] = corners[k][1];
            p[k * 3 + 2] = 0;
        }
    }
    // Texture rectangle (u0, v0) top-left to (u1, v1) bottom-right of the
    // picture, on the corners in SetQuad's order.
    void SetTexCoords(int q, float u0, float v0, float u1, float v1) {
        float* t = &m_texCoords[q * 8];
        const float coords[8] = {u0, v1, u0, v0, u1, v0, u1, v1};
        for (int k = 0; k < 8; ++k) t[k] = coords[k];
    }
    void LetterQuad(int i, bool glyph) {
        const float w = m_style->letterWidth, h = m_style->letterHeight;
        SetQuad(i, w * i, 0, w * (i + 1), h);
        if (glyph) {
            int column, row;
            GlyphCell(m_text[i], column, row);
            SetTexCoords(i, column * kCell, row * kCell, column * kCell + kCell, row * kCell + kCell);
        } else {
            SetTexCoords(i, kBlockU0, kBlockV0, kBlockU1, kBlockV1);
        }
    }

    // Letters before the one being typed show their glyph, later ones the
    // cursor block; the one being typed is drawn by the cursor quad, up to
    // the cursor's x.
    void UpdateQuads() {
        const float w = m_style->letterWidth, h = m_style->letterHeight;
        for (int i = 0; i < m_chars; ++i) LetterQuad(i, i < m_typed);
        SetQuad(m_chars, m_cursor.x, m_cursor.y - h * 0.5f, m_cursor.x + w, m_cursor.y + h * 0.5f);
        int cursorQuad = m_chars + 1;
        if (m_typing && m_typed < m_chars) {
            SetQuad(m_typed, 0, 0, 0, 0);
            float x0 = w * m_typed, shown = (m_cursor.x - x0) / w;
            int column, row;
            GlyphCell(m_text[m_typed], column, row);
            SetQuad(cursorQuad, x0, 0, m_cursor.x, h);
            SetTexCoords(cursorQuad, column * kCell, row * kCell, (column + shown) * kCell, row * kCell + kCell);
        } else {
            SetQuad(cursorQuad, 0, 0, 0, 0);
        }
    }

    // Print points older than their life free their slot; waiting ones that
    // are still fresh take a free slot.
    void AgePrintPoints(float t) {
        for (int i = m_active.Count() - 1; i >= 0; --i) {
            float age = t - m_active[i].time;
            if (age > kPrintLife || age < 0) {
                m_slotFree[m_active[i].slot] = true;
                m_active.RemoveAt(i);
            }
        }
        for (int i = 0; i < m_pending.Count();) {
            float age = t - m_pending[i].time;
            if (age > kPrintLife || age < 0) {
                m_pending.RemoveAt(i);
                continue;
            }
            if (TakeSlot(m_pending[i])) {
                AddGrown(m_active, m_pending[i]);
                m_pending.RemoveAt(i);
                continue;
            }
            ++i;
        }
    }

    // A random free slot (trunc(RandomFloat * 100) mod the number free);
    // false when all six are busy.
    bool TakeSlot(CPrintPoint& point) {
        int free = 0;
        for (int s = 0; s < kSlots; ++s) free += m_slotFree[s];
        if (!free) return false;
        int k = static_cast<int>(RandomFloat() * 100) % free;
        for (int s = 0; s < kSlots; ++s) {
            if (!m_slotFree[s]) continue;
            if (k-- == 0) {
                m_slotFree[s] = false;
                point.slot = s;
                return true;
            }
        }
        return false;
    }

    // When the cursor enters a new pixel column of the letter being typed,
    // every inked pixel of that column becomes a print point on the glyph.
    void PrintColumn(float t) {
        const CGlyphMap* glyphs = m_style->glyphs;
        if (!glyphs || !glyphs->IsValid()) return;
        const float w = m_style->letterWidth, h = m_style->letterHeight;
        int cellWidth = glyphs->CellWidth(), cellHeight = glyphs->CellHeight();
        float within = static_cast<float>(m_chars) * m_progress - static_cast<float>(m_typed);
        int column = static_cast<int>(within * cellWidth);
        if (column < 0) column = 0;
        if (column >= cellWidth) column = cellWidth - 1;
        int global = m_typed * cellWidth + column;
        if (global == m_lastColumn) return;
        m_lastColumn = global;
        char code = m_text[m_typed];
        for (int row = 0; row < cellHeight; ++row) {
            if (glyphs->Value(code, column, row) <= 125) continue;
            CPrintPoint point;
            point.position = CVector3(m_cursor.x + w * 0.5f / cellWidth, h - h * (row + 0.5f) / cellHeight, m_cursor.z);
            point.time = t;
            point.slot = -1;
            if (TakeSlot(point)) AddGrown(m_active, point);
            else AddGrown(m_pending, point);
        }
    }

    void DrawRingMesh(const CMesh& mesh) const {
        int vertices = mesh.m_positions.Count();
        if (vertices == 0 || mesh.m_indices.Count() == 0) return;
        for (int i : mesh.m_indices)
            if (i < 0 || i >= vertices) return;
        g_device->ResetArrays();
        g_device->SetVertexPointer(mesh.m_positions.Data(), 3, GL_FLOAT, 0);
        if (mesh.m_normals.Count() >= vertices) g_device->SetNormalPointer(mesh.m_normals.Data(), GL_FLOAT, 0);
        glColor4f(mesh.m_color.x, mesh.m_color.y, mesh.m_color.z, mesh.m_color.w);
        g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDrawElements(GL_TRIANGLES, mesh.m_indices.Count(), GL_UNSIGNED_INT, mesh.m_indices.Data());
    }

    const CGreetStyle* m_style = nullptr;
    float m_typingTime = 0;
    NVorn::CDynamicArray<float> m_positions; // 3 per vertex
    NVorn::CDynamicArray<float> m_texCoords; // 2 per vertex
    NVorn::CDynamicArray<float> m_colours;   // 4 per vertex
    NVorn::CDynamicArray<unsigned> m_indices;

    float m_progress = -1;
    int m_typed = 0;
    bool m_typing = false;
    CVector3 m_cursor;
    bool m_haveTime = false;
    float m_lastTime = 0;
    float m_theta = 0;
    CMatrix4 m_ring;
    CVector3 m_slots[kSlots];
    bool m_slotFree[kSlots];
    int m_lastColumn = -1;
    NVorn::CDynamicArray<CPrintPoint> m_active;
    NVorn::CDynamicArray<CPrintPoint> m_pending;
};

class CEffect_GitsText : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        if (CContainer* colours = node.Find("textcolors")) {
            for (int i = 0; i < colours->GetChildCount(); ++i) {
                CContainer* line = colours->GetChild(i);
                String colourName = line->GetValue(0).ToString();
                AddGrown(m_textColours, owner->LookupColor(colourName, nullptr, 0, 1, 0, 1));
            }
        }
        node.GetFloat("timeperletter", m_timePerLetter, 5.0f);
        node.GetFloat("lettersizex", m_style.letterWidth, 5.0f);
        node.GetFloat("lettersizey", m_style.letterHeight, 4.0f);
        node.GetFloat("posradius", m_positionRadius, 5.0f);
        node.GetFloat("closest", m_closest, 2.0f);
        node.GetFloat("timescale", m_style.timeScale, 1.0f);
        m_colour = owner->LookupColor("color", &node, 1, 1, 1, 0.5f);
        node.GetVec3("velocity", m_velocity, CVector3(0, 0, 0));
        node.GetVec3("baserot", m_baseRotation, CVector3(0, 0, 0));
        m_baseRotation = m_baseRotation * kTwoPi;
        node.GetFloat("velocitymodifier", m_velocityJitter, 0.0f);
        String textureName, ringModel, ringShader, generatePath, generateObject;
        node.GetString("texture", textureName, "");
        node.GetString("ringmodel", ringModel, "");
        node.GetString("ringshader", ringShader, "");
        node.GetString("position", m_positionName, "");
        node.GetString("generatepath", generatePath, "");
        node.GetString("generateobject", generateObject, "");
        node.GetFloat("pathradius", m_pathRadius, 5.0f);
        CContainer* text = node.Find("text");
        if (text) {
            for (int i = 0; i < text->GetChildCount(); ++i) {
                CContainer* line = text->GetChild(i);
                String greet = line->GetValueCount() > 0 ? line->GetValue(0).ToString() : String();
                if (greet.Length() > kMaxGreetLetters) {
                    NVorn::ReportProblem(NVorn::ESeverity::Warning, line->GetFile().CStr(), line->GetLine(), 0,
                                         "gitstext: a greet of %d letters is more than the %d one can type: cut",
                                         greet.Length(), kMaxGreetLetters);
                    String cut;
                    cut.Assign(greet.CStr(), kMaxGreetLetters);
                    greet = cut;
                }
                AddGrown(m_lines, greet);
            }
        }

        // A reference of the wrong kind is reported by the look-up; the
        // summary below would only repeat it.
        bool reported = false;
        m_ringShader = FindPublished<CProgram>(*this, "ringshader", ringShader, KeyLine(node, "ringshader"), nullptr,
                                               &reported);
        m_ringModel = FindPublished<CModel>(*this, "ringmodel", ringModel, KeyLine(node, "ringmodel"), nullptr, &reported);
        // The font's image comes from the same texture effect: a texture
        // reference already reported wrong is not reported again for it.
        bool textureReported = false;
        int textureLine = KeyLine(node, "texture");
        m_texture = FindPublished<CTexture>(*this, "texture", textureName, textureLine, nullptr, &textureReported);
        m_image = textureName.IsEmpty() || textureReported
                      ? nullptr
                      : FindPublished<NVorn::CImage>(*this, "texture", String::Formatted("%s.image", textureName.CStr()),
                                                     textureLine, nullptr, &reported);
        reported = reported || textureReported;
        m_scene = generatePath.IsEmpty()
                      ? nullptr
                      : FindPublished<CScene>(*this, "generatepath",
                                              String::Formatted("%s.%s", generatePath.CStr(), "sceneobj"),
                                              KeyLine(node, "generatepath"), nullptr, &reported);

        const char* missing = !m_scene ? "scene" : !text ? "\"text\" block" : !m_image ? "font image"
                            : !m_texture ? "font texture" : !m_ringModel ? "ring model" : nullptr;
        // Tools build the tree without a display: no texture can exist there.
        if (missing && !m_texture && m_image && m_scene && text && !HaveGLContext()) return;
        if (missing) {
            if (reported) return;
            NVorn::LogProblem(NVorn::ESeverity::Error, sourceFile.CStr(), sourceLine, 0, "[GITSTEXT] '%s' (%s:%d): %s missing, no greets placed\n", name.CStr(), sourceFile.CStr(),
                        sourceLine, missing);
            return;
        }
        m_objectIndex = m_scene->FindObject(generateObject);
        if (m_objectIndex < 0) {
            NVorn::LogProblem(NVorn::ESeverity::Error, sourceFile.CStr(), sourceLine, 0, "[GITSTEXT] '%s' (%s:%d): object '%s' missing from the scene, no greets placed\n", name.CStr(),
                        sourceFile.CStr(), sourceLine, generateObject.CStr());
            return;
        }
        m_glyphs.Attach(m_image);
        m_style.glyphs = &m_glyphs;
        m_style.pathEnd = m_scene->GetObjectEndTime(m_objectIndex);
        PlaceGreets();
    }

    void Update(float t, float a) override {
        CEffect::Update(t, a);
        CMatrix4 frame;
        if (!m_positionName.IsEmpty() && owner->LookupValue(m_positionName, m_positionValue))
            frame = m_positionValue.ToMatrix();
        if (m_history.Restarted(*this))
            for (int i = 0; i < m_greets.Count(); ++i) m_greets[i]->Restart();
        // Typing, the ring's rock and the print points advance on the demo
        // system's fixed step; the greets' places follow the frame's time.
        bool step = owner->IsHistoryStep();
        CRandomScope scope(m_history.Stream(*this));
        for (int i = 0; i < m_greets.Count(); ++i) {
            CGreet& g = *m_greets[i];
            CVector3 at = g.m_velocity * t + g.m_point;
            g.m_matrix = frame * CMatrix4::Translation(at.x, at.y, at.z);
            if (step) g.Step(t);
        }
    }

    void Render(float, float) override {
        for (int i = 0; i < m_greets.Count(); ++i) m_greets[i]->Draw(m_texture, m_ringModel, m_ringShader);
    }

private:
    // Start times spread the letters evenly over the path's key time.
    void PlaceGreets() {
        int total = 0;
        for (int i = 0; i < m_lines.Count(); ++i) total += m_lines[i].Length();
        if (total == 0) return;
        float perLetter = m_style.pathEnd / static_cast<float>(total);
        int before = 0;
        for (int i = 0; i < m_lines.Count(); ++i) {
            Place(m_lines[i], static_cast<float>(before) * perLetter);
            before += m_lines[i].Length();
        }
    }

    // Up to 100 random spots around the path at the line's share of it; the
    // first one far enough (in x-y) from every earlier greet wins.
    void Place(const String& line, float lineStart) {
        const float limit = m_closest * m_closest * m_closest * m_closest;
        float t = m_style.timeScale != 0 ? lineStart / m_style.timeScale : 0;
        CMatrix4 m0 = m_scene->GetObjectMatrix(0, m_objectIndex, false);
        CVector3 p0 = m0.GetTranslation();
        CVector3 pe = m_scene->GetObjectMatrix(1.0e10f, m_objectIndex, false).GetTranslation();
        float span = (pe - p0).Length();
        float f = m_style.pathEnd > 0 ? t / m_style.pathEnd : 0;
        CVector3 axis0(m0[0], m0[1], m0[2]), axis1(m0[4], m0[5], m0[6]), axis2(m0[8], m0[9], m0[10]);
        CVector3 spot;
        bool found = false;
        for (int attempt = 0; attempt < kAttempts && !found; ++attempt) {
            float r1 = RandomFloat();
            float r2 = RandomFloat();
            CVector3 offset = (axis1 * (r1 - 0.5f) + axis0 * (r2 - 0.5f)).Normalized();
            spot = p0 + offset * ((RandomFloat() - 0.5f) * m_positionRadius * 2) + axis2 * (span * f);
            found = true;
            for (int i = 0; i < m_greets.Count() && found; ++i) {
                float dx = m_greets[i]->m_point.x - spot.x, dy = m_greets[i]->m_point.y - spot.y;
                if (dx * dx + dy * dy < limit) found = false;
            }
        }
        if (!found) {
            NVorn::LogAt(NVorn::ELogLevel::Warning, "ERROR ERROR MISSED A GREET!!!\n");
            return;
        }
        CGreet* greet = VORN_NEW(CGreet);
        CVector4 colour(1, 1, 1, 1);
        int n = m_textColours.Count();
        if (n > 0) colour = m_textColours[static_cast<int>(RandomFloat() * n) % n];
        greet->m_start = lineStart * m_style.timeScale;
        greet->m_randomFactor = RandomFloat() * 0.3f + 0.7f;
        greet->m_point = spot;
        greet->m_velocity = m_velocity + m_velocity * ((RandomFloat() - 0.5f) * m_velocityJitter);
        greet->m_baseRotation = m_baseRotation;
        greet->Build(line, colour, m_style);
        m_greets.Add(greet);
    }

    CProgram* m_ringShader = nullptr;
    CModel* m_ringModel = nullptr;
    NVorn::CDynamicArrayOwned<CGreet> m_greets;
    CEffectHistory m_history;
    CScene* m_scene = nullptr;
    int m_objectIndex = -1;
    NVorn::CImage* m_image = nullptr;
    CTexture* m_texture = nullptr;
    CGlyphMap m_glyphs;
    CGreetStyle m_style;
    [[maybe_unused]] float m_pathRadius = 5; // read and kept
    NVorn::CDynamicArray<CVector4> m_textColours;
    [[maybe_unused]] CVector4 m_colour; // read and kept; greets take their text colours
    CVector3 m_velocity;
    CVector3 m_baseRotation;
    float m_velocityJitter = 0;
    float m_positionRadius = 5;
    float m_closest = 2;
    [[maybe_unused]] float m_timePerLetter = 5; // read and kept; typing follows the path time
    String m_positionName;
    CVariant m_positionValue; // reused every frame
    NVorn::CDynamicArray<String> m_lines;
};

} // namespace

NVorn::CRegistered* NewEffect_GitsText() { return VORN_NEW(CEffect_GitsText); }
