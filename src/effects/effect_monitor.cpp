// effect_monitor.cpp - "monitor": a 256 x 256 computer-terminal texture
// rendered every frame. Script lines are typed out one letter at a time and
// scroll upwards, noise flickers over them, a screen mask darkens the rim, and
// a looping typing sample sounds while letters are being typed. The picture is
// drawn in the frame's lower-left 256 x 256 corner, then copied into the
// published texture (texture row 0 = the terminal's bottom row).
// Depends on: effect base, demo system (palette), device (textures, state,
// text), sound module (looping sample), random generator, GLEW.
#include "timeline/effect.h"
#include "effects/effect_gl.h"
#include "effects/effect_registry.h"

#include "timeline/demosystem.h"
#include "gfx/ogldevice.h"
#include <vorn/math/random.h>
#include "sound/sound.h"
#include "effects/published.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/image.h>

#include <GL/glew.h>

using NVorn::String;

namespace {

const int kSize = 256;        // terminal texture and viewport, pixels
const int kVisibleLines = 22; // lines on screen; older ones scroll away
const float kLineHeight = 10;
const float kTextX = 15;
const char* const kFontFile = "data/textures/smallfont.tga";
const char* const kScreenFile = "data/textures/screen5.tga";
const char* const kNoiseFile = "data/textures/noise.tga";

class CEffect_Monitor : public CEffect {
public:
    ~CEffect_Monitor() override {
        Sound::FreeSample(m_writerSample);
        ReleaseTexture(m_target);
        ReleaseTexture(m_font);
        ReleaseTexture(m_screen);
        ReleaseTexture(m_noise);
    }

    void Init(CContainer& node) override {
        CEffect::Init(node);
        m_channel = -1;
        CVector4 c = owner->LookupColor("noisecolor", &node, 0, 1, 0, 1);
        m_noiseColor[0] = c.x;
        m_noiseColor[1] = c.y;
        m_noiseColor[2] = c.z;
        m_noiseColor[3] = c.w;
        c = owner->LookupColor("textcolor", &node, 0, 1, 0, 1);
        m_textColor[0] = c.x;
        m_textColor[1] = c.y;
        m_textColor[2] = c.z;
        m_textColor[3] = c.w;
        node.GetFloat("timeperletter", m_timePerLetter, 0.1f);
        String writerSound;
        node.GetString("writersound", writerSound, "");
        ReadLines(node);

        if (HaveGLContext()) {
            // The sample only matters to a show that plays; tools build the
            // tree without a display and hear nothing.
            if (!writerSound.IsEmpty()) {
                m_writerSample = Sound::LoadSample(writerSound);
                if (!m_writerSample)
                    NVorn::LogF("[MONITOR] Couldn't load the writer sound '%s' (monitor '%s')\n", writerSound.CStr(),
                                name.CStr());
            }
            m_font = LoadNearest(kFontFile);
            m_screen = LoadFixed(kScreenFile);
            m_noise = LoadNearest(kNoiseFile);
            NVorn::CImage empty;
            NVorn::CImage::CFormat format;
            format.Set(NVorn::CImage::CFormat::PRESET_RGBA8, kSize, kSize);
            empty.Create(format);
            empty.Clear(0);
            m_target = g_device->CreateTexture(empty);
            if (m_target) {
                m_target->minFilter = GL_NEAREST;
                m_target->magFilter = GL_NEAREST;
            }
        }
        SetValue("", PublishedObject(m_target));
    }

    void Render(float t, float) override {
        if (!m_target) return;
        g_device->ResetState();
        glViewport(0, 0, kSize, kSize);
        g_device->Begin2D(kSize, kSize);
        // Only the terminal's corner is cleared: what the frame already holds
        // elsewhere stays.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);

        int typed = LettersTyped(t);
        char justTyped = DrawText(typed);
        DrawNoise();
        DrawMask();

        g_device->End2D();
        g_device->ResetState();
        g_device->BindTexture(0, m_target);
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, kSize, kSize, 0);
        CSize size = g_device->GetSize();
        glViewport(0, 0, size.width, size.height);
        glDisable(GL_BLEND);

        UpdateWriterSound(typed, justTyped);
    }

private:
    // Value 1 of each child of "script" is one line; a child without it is
    // an empty line.
    void ReadLines(CContainer& node) {
        CContainer* script = node.Find("script");
        if (!script) return;
        for (int i = 0; i < script->GetChildCount(); ++i) {
            CContainer* line = script->GetChild(i);
            line->MarkRead();
            String text;
            if (line->GetValueCount() > 1) text = line->GetValue(1).ToString();
            m_lines.Add(text);
            m_totalLetters += text.Length();
        }
    }

    CTexture* LoadFixed(const char* path) {
        CTexture* texture = g_device->LoadTexture(path);
        if (!texture) NVorn::LogF("[MONITOR] Couldn't load '%s' (monitor '%s')\n", path, name.CStr());
        return texture;
    }

    CTexture* LoadNearest(const char* path) {
        CTexture* texture = LoadFixed(path);
        if (texture) {
            texture->minFilter = GL_NEAREST;
            texture->magFilter = GL_NEAREST;
        }
        return texture;
    }

    // Whole letters typed by local time t. A time per letter of zero or less
    // types everything at once; the count never exceeds the text.
    int LettersTyped(float t) const {
        if (!(m_timePerLetter > 0)) return m_totalLetters;
        float n = t / m_timePerLetter;
        if (!(n >= 0)) return 0;
        if (n >= static_cast<float>(m_totalLetters)) return m_totalLetters;
        return static_cast<int>(n);
    }

    // Draws the last (at most 22) lines reached by typed letters, the newest
    // at y = 210 showing only its typed part. Returns the letter typed last
    // (0 when none).
    char DrawText(int typed) {
        int count = 0, sum = 0, shown = 0;
        char last = 0;
        for (int i = 0; i < m_lines.Count(); ++i) {
            int length = m_lines[i].Length();
            ++count;
            if (typed - sum < length) {
                shown = typed - sum;
                if (shown > 0) last = m_lines[i][shown - 1];
                break;
            }
            shown = length;
            if (length > 0) last = m_lines[i][length - 1];
            sum += length;
        }
        int first = 0;
        if (count > kVisibleLines) {
            first = count - kVisibleLines;
            count = kVisibleLines;
        }
        if (!m_font) return last;
        for (int k = 0; k < count; ++k) {
            const String& line = m_lines[first + k];
            int letters = k == count - 1 ? shown : line.Length();
            float y = (kVisibleLines - count) * kLineHeight + kLineHeight * k;
            if (letters > 0) g_device->Print(m_font, kTextX, y, "%.*s", letters, line.CStr());
        }
        return last;
    }

    // Sixteen 64 x 64 tiles, each showing a quarter of the noise texture from
    // a random texel offset (u drawn before v, tile by tile, row by row).
    void DrawNoise() {
        if (!m_noise) return;
        g_device->BindTexture(0, m_noise);
        glEnable(GL_TEXTURE_2D);
        g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(m_noiseColor[0], m_noiseColor[1], m_noiseColor[2], m_noiseColor[3]);
        glBegin(GL_QUADS);
        for (int y = 0; y < kSize; y += 64) {
            for (int x = 0; x < kSize; x += 64) {
                float u = static_cast<float>(static_cast<int>(RandomFloat() * 64)) / 64.0f;
                float v = static_cast<float>(static_cast<int>(RandomFloat() * 64)) / 64.0f;
                float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
                glTexCoord2f(u, v);
                glVertex3f(x0, y0, -1);
                glTexCoord2f(u + 0.25f, v);
                glVertex3f(x0 + 64, y0, -1);
                glTexCoord2f(u + 0.25f, v + 0.25f);
                glVertex3f(x0 + 64, y0 + 64, -1);
                glTexCoord2f(u, v + 0.25f);
                glVertex3f(x0, y0 + 64, -1);
            }
        }
        glEnd();
    }

    // The picture so far times the mask's alpha.
    void DrawMask() {
        if (!m_screen) return;
        g_device->BindTexture(0, m_screen);
        glEnable(GL_TEXTURE_2D);
        g_device->SetBlend(true, GL_ZERO, GL_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(0, 0, -1);
        glTexCoord2f(1, 0);
        glVertex3f(kSize, 0, -1);
        glTexCoord2f(1, 1);
        glVertex3f(kSize, kSize, -1);
        glTexCoord2f(0, 1);
        glVertex3f(0, kSize, -1);
        glEnd();
    }

    // The loop is audible while typing goes on (letters remain) and the
    // letter typed last is no space; muted otherwise, also once the whole
    // text stands. Started on the first audible frame, its channel kept.
    void UpdateWriterSound(int typed, char justTyped) {
        if (!m_writerSample) return;
        bool audible = typed >= 1 && typed < m_totalLetters && justTyped != ' ';
        if (audible) {
            if (m_channel < 0) m_channel = Sound::PlaySample(m_writerSample);
            Sound::SetVolume(m_channel, 255);
        } else {
            Sound::SetVolume(m_channel, 0);
        }
    }

    CTexture* m_target = nullptr;
    CTexture* m_font = nullptr;
    CTexture* m_screen = nullptr;
    CTexture* m_noise = nullptr;
    NVorn::CDynamicArray<String> m_lines;
    int m_totalLetters = 0;
    int m_writerSample = 0;
    int m_channel = -1;
    float m_timePerLetter = 0.1f;
    float m_noiseColor[4] = {0, 1, 0, 1};
    [[maybe_unused]] float m_textColor[4] = {0, 1, 0, 1}; // read for scripts; the text is drawn white
};

} // namespace

NVorn::CRegistered* NewEffect_Monitor() { return VORN_NEW(CEffect_Monitor); }
