// screenhooks.cpp - the demo system's device steps: assets at load, seek
// keys on their press edge, the state reset and 2D overlay, debug text.
#include "player/screenhooks.h"

#include "gfx/builtinfiles.h"
#include "gfx/ogldevice.h"

#include <vorn/base/log.h>
#include <vorn/func/image.h>

#include <GL/glew.h>

CTexture* g_testTexture = nullptr;
CTexture* g_testCubeMap = nullptr;

const char* const CScreenHooks::kFontPath = "data/textures/smallfont.tga";

namespace {

const char* const kCubeFaces[6] = {
    "data/testdata/posx.tga", "data/testdata/negx.tga", "data/testdata/posy.tga",
    "data/testdata/negy.tga", "data/testdata/posz.tga", "data/testdata/negz.tga",
};

// The seek keys: key, offset in seconds.
struct CSeekKey {
    int key;
    float offset;
};
const CSeekKey kSeekKeys[3] = {{kKeyK, 2.0f}, {kKeyL, 10.0f}, {kKeyJ, -5.0f}};

} // namespace

// A missing asset costs its feature (debug text, the test textures), never
// the show: each logs one line naming the file.
void CScreenHooks::OnLoad(CDemoSystem&) {
    m_font = g_device->LoadTexture(kFontPath);
    if (m_font) {
        m_font->minFilter = GL_LINEAR;
        m_font->magFilter = GL_LINEAR;
    } else {
        NVorn::LogF("[DEMOSYS] Couldn't load the small font '%s': debug text is off\n", kFontPath);
    }

    g_testTexture = g_device->LoadTexture(kCubeFaces[0]);
    if (!g_testTexture) NVorn::LogF("[DEMOSYS] Couldn't load the test texture '%s'\n", kCubeFaces[0]);

    NVorn::CImage faces[6];
    for (int i = 0; i < 6; ++i) {
        CShowFileReader face(kCubeFaces[i]);
        if (!face.IsOpen() || !faces[i].Load(face.GetStream())) {
            NVorn::LogF("[DEMOSYS] Couldn't load the test cube map face '%s'\n", kCubeFaces[i]);
            return;
        }
    }
    g_testCubeMap = g_device->CreateCubeMap(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
}

// Each key seeks once per press: J back 5 s, K on 2 s, L on 10 s.
void CScreenHooks::OnUpdate(CDemoSystem& demo) {
    for (int i = 0; i < 3; ++i) {
        unsigned bit = 1u << i;
        bool down = m_seekEnabled && g_device->IsKeyDown(kSeekKeys[i].key);
        if (down && !(m_heldKeys & bit)) {
            int ms = static_cast<int>((demo.GetShowTime() + kSeekKeys[i].offset) * 1000.0f);
            demo.GetClock()->SetTimeMs(ms);
        }
        if (down) m_heldKeys |= bit;
        else m_heldKeys &= ~bit;
    }
}

// The clean slate, then the (empty) 2D overlay: depth test and culling stay
// off until the next effect's reset.
void CScreenHooks::OnRender(CDemoSystem&) {
    g_device->ResetState();
    g_device->Begin2D(640, 480);
    g_device->End2D();
}

void CScreenHooks::PrintInfo(CEffect&, const char* text, int x, float y) {
    if (m_font) g_device->Print(m_font, static_cast<float>(x), y, "%s", text);
}
