// effect_texture.cpp - the passive texture resources: "texture" (a 2D
// texture from data/), "gitstexture" (a nearest-filtered texture that also
// keeps its source image) and "cubemap" (six faces from data/); and the
// registration of the texture family. Each publishes its texture under the
// empty value name, null when loading failed.
// Depends on: effect base, device (textures), image, file streams.
#include "effects/effect_texture.h"

#include "effects/effect_gl.h"
#include "gfx/ogldevice.h"
#include "effects/published.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/filestream.h>
#include <vorn/func/image.h>

#include <GL/glew.h>

using NVorn::String;

void MakePassive(CEffect& effect) {
    effect.passive = true;
    effect.starttime = -1;
    effect.endtime = -1;
    effect.duration = 0;
}

namespace {

class CEffect_Texture : public CEffect {
public:
    ~CEffect_Texture() override { ReleaseTexture(m_texture); }

    // Loads "data/" + texturefile; nothing at all when the name is empty.
    void Init(CContainer& node) override {
        CEffect::Init(node);
        MakePassive(*this);
        node.GetString("texturefile", m_fileName, "");
        if (!m_fileName.IsEmpty() && HaveGLContext()) {
            String path = String::Formatted("data/%s", m_fileName.CStr());
            m_texture = g_device->LoadTexture(path);
            if (!m_texture) NVorn::LogF("[TEXTURE] Couldn't load '%s' (texture '%s')\n", path.CStr(), name.CStr());
        }
        SetValue("", PublishedObject(m_texture));
    }

private:
    String m_fileName;
    CTexture* m_texture = nullptr;
};

class CEffect_GitsTexture : public CEffect {
public:
    ~CEffect_GitsTexture() override { ReleaseTexture(m_texture); }

    // The file name is used as written (no data/ prefix). Both values are
    // published whether or not the file loaded; a failed load leaves the
    // image empty.
    void Init(CContainer& node) override {
        CEffect::Init(node);
        MakePassive(*this);
        node.GetString("texturefile", m_fileName, "");
        NVorn::CFileReader reader(m_fileName);
        if (reader.IsOpen()) {
            if (m_image.Load(reader)) {
                if (HaveGLContext()) {
                    m_texture = g_device->CreateTexture(m_image);
                    if (m_texture) {
                        m_texture->minFilter = GL_NEAREST;
                        m_texture->magFilter = GL_NEAREST;
                    }
                }
            } else {
                m_image.Free();
                m_image.m_format = NVorn::CImage::CFormat();
                NVorn::LogF("[TEXTURE] Couldn't read the image '%s' (gitstexture '%s')\n", m_fileName.CStr(),
                            name.CStr());
            }
        } else if (!m_fileName.IsEmpty()) {
            NVorn::LogF("[TEXTURE] Couldn't open '%s' (gitstexture '%s')\n", m_fileName.CStr(), name.CStr());
        }
        SetValue("", PublishedObject(m_texture));
        SetValue("image", PublishedObject(&m_image));
    }

private:
    CTexture* m_texture = nullptr;
    NVorn::CImage m_image; // kept for the effect's lifetime: others read it
    String m_fileName;
};

class CEffect_CubeMap : public CEffect {
public:
    ~CEffect_CubeMap() override { ReleaseTexture(m_texture); }

    // Faces in the order +X, -X, +Y, -Y, +Z, -Z, each "data/" + its name.
    void Init(CContainer& node) override {
        CEffect::Init(node);
        MakePassive(*this);
        static const char* const kKeys[6] = {"posx", "negx", "posy", "negy", "posz", "negz"};
        String paths[6];
        for (int i = 0; i < 6; ++i) {
            node.GetString(kKeys[i], m_faces[i], "");
            paths[i] = String::Formatted("data/%s", m_faces[i].CStr());
        }
        if (HaveGLContext()) {
            m_texture = g_device->LoadCubeMap(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]);
            if (!m_texture) NVorn::LogF("[TEXTURE] Couldn't load the six faces of cube map '%s'\n", name.CStr());
        }
        SetValue("", PublishedObject(m_texture));
    }

private:
    CTexture* m_texture = nullptr;
    String m_faces[6];
};

} // namespace

NVorn::CRegistered* NewEffect_Texture() { return VORN_NEW(CEffect_Texture); }
NVorn::CRegistered* NewEffect_CubeMap() { return VORN_NEW(CEffect_CubeMap); }
NVorn::CRegistered* NewEffect_GeneratedCubeMap() { return VORN_NEW(CEffect_GeneratedCubeMap); }
NVorn::CRegistered* NewEffect_GitsTexture() { return VORN_NEW(CEffect_GitsTexture); }
