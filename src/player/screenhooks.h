// screenhooks.h - where the rendering device joins the demo system: the
// small font and the test textures at load, the debug seek keys every frame,
// the render-state reset and empty 2D overlay after the tree rendered, and
// the debug text line of CEffect::PrintInfo.
// Depends on: demo system (hooks), the device, images.
#pragma once

#include "timeline/demosystem.h"

struct CTexture;

// Test texture and test cube map for effects that want one; null when the
// show lacks data/testdata.
extern CTexture* g_testTexture;
extern CTexture* g_testCubeMap;

class CScreenHooks : public CDemoHooks {
public:
    static const char* const kFontPath;

    void OnLoad(CDemoSystem& demo) override;
    void OnUpdate(CDemoSystem& demo) override;
    void OnRender(CDemoSystem& demo) override;
    // The names the script gives, checked once the tree is built.
    void OnBuilt(CDemoSystem& demo, CContainer& root) override;
    void PrintInfo(CEffect& effect, const char* text, int x, float y) override;

    // Capture and check runs ignore the seek keys.
    void SetSeekKeysEnabled(bool enabled) { m_seekEnabled = enabled; }
    CTexture* GetFont() const { return m_font; }
    // Releases the font and the test textures (before the device closes).
    void Release();

private:
    CTexture* m_font = nullptr;
    unsigned m_heldKeys = 0; // bit per seek key, held during the previous frame
    bool m_seekEnabled = true;
};
