// ogldevice_texture.cpp - mipmapped textures and cube maps from engine
// images, and binding them with their sampling parameters.
//
// Common 8-bit layouts go to GLU as they are; anything else is converted to
// 8-bit RGBA first, with a performance warning in the log. Image rows are
// stored top row first, and that row becomes texture row t = 0: in the 2D
// screen space (y down) a quad with v = 0 at its top shows the image upright.
// Depends on: the engine's image type and its format registry, GLEW, GLU.
#include "gfx/ogldevice.h"
#include "gfx/builtinfiles.h"

#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/filestream.h>
#include <vorn/func/image.h>

#include <GL/glew.h>
#include <GL/glu.h>

using NVorn::CImage;

namespace {

// The GL upload format for an image that needs no conversion, or 0.
GLenum DirectUploadFormat(const CImage::CFormat& f, int* components) {
    typedef CImage::CFormat F;
    if (f.formatClass != F::CLASS_CHANNELS) return 0;
    auto is = [&f](int d0, int d1, int d2, int d3) {
        return f.depth[0] == d0 && f.depth[1] == d1 && f.depth[2] == d2 && f.depth[3] == d3;
    };
    auto slots = [&f](int s0, int s1, int s2) { return f.slot[0] == s0 && f.slot[1] == s1 && f.slot[2] == s2; };
    if (f.model == F::MODEL_LUMINANCE) {
        if (is(8, 0, 0, 0) && f.slot[0] == F::SLOT_RED) {
            *components = 1;
            return GL_LUMINANCE;
        }
        if (is(8, 8, 0, 0) && f.slot[0] == F::SLOT_RED && f.slot[1] == F::SLOT_ALPHA) {
            *components = 2;
            return GL_LUMINANCE_ALPHA;
        }
        return 0;
    }
    if (f.model != F::MODEL_RGB) return 0;
    if (is(8, 8, 8, 0)) {
        *components = 3;
        if (slots(0, 1, 2)) return GL_RGB;
        if (slots(2, 1, 0) && GLEW_EXT_bgra) return GL_BGR_EXT;
        return 0;
    }
    if (is(8, 8, 8, 8) && f.slot[3] == F::SLOT_ALPHA) {
        *components = 4;
        if (slots(0, 1, 2)) return GL_RGBA;
        if (slots(2, 1, 0) && GLEW_EXT_bgra) return GL_BGRA_EXT;
    }
    return 0;
}

// Converts into 8-bit RGBA of the same size; false (logged) when the engine
// has no conversion for the source.
bool ConvertToRGBA(const CImage& source, CImage& target) {
    CImage::CFormat rgba;
    rgba.Set(CImage::CFormat::PRESET_RGBA8, source.GetWidth(), source.GetHeight());
    try {
        source.Convert(rgba, target);
    } catch (const NVorn::CError& e) {
        NVorn::LogF("[OPENGL] Texture not converted: %s\n", e.Text());
        return false;
    }
    return target.GetPixels() != nullptr;
}

// Builds the mipmap chain; true when neither GLU nor GL reported an error.
bool BuildMipmaps(GLenum target, int components, const CImage& image, GLenum format) {
    while (glGetError() != GL_NO_ERROR) {
    }
    int result = gluBuild2DMipmaps(target, components, image.GetWidth(), image.GetHeight(), format, GL_UNSIGNED_BYTE,
                                   image.GetPixels());
    bool glFailed = glGetError() != GL_NO_ERROR;
    return result == 0 && !glFailed;
}

} // namespace

// Uploads one image with mipmaps to the bound texture's target (a 2D target
// or a cube face); temporaries are freed on every path.
bool COGLDevice::UploadImage(unsigned target, const CImage& image) {
    if (!image.GetPixels() || image.GetWidth() <= 0 || image.GetHeight() <= 0 ||
        image.GetWidth() == CImage::CFormat::SIZE_UNSET) {
        NVorn::Log("[OPENGL] Texture upload of an image without pixels\n");
        return false;
    }
    int components = 0;
    GLenum format = DirectUploadFormat(image.GetFormat(), &components);
    CImage converted;
    const CImage* source = &image;
    if (!format) {
        NVorn::Log("Performance Warning: Convertion during texture creation\n");
        if (!ConvertToRGBA(image, converted)) return false;
        source = &converted;
        format = GL_RGBA;
        components = 4;
    }
    // Image rows are tightly packed: no 4-byte row alignment.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool ok = BuildMipmaps(target, components, *source, format);
    if (!ok) {
        NVorn::Log("OpenGL: Couldn't handle the texture format. Reverting to RGBAi8\n");
        CImage fallback;
        ok = ConvertToRGBA(*source, fallback) && BuildMipmaps(target, 4, fallback, GL_RGBA);
        if (!ok) NVorn::Log("OpenGL: Well, that didn't work. Bailing\n");
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return ok;
}

namespace {

CTexture* NewTextureRecord(GLuint name, int width, int height, GLenum target) {
    CTexture* texture = VORN_NEW(CTexture);
    texture->name = name;
    texture->minFilter = GL_LINEAR_MIPMAP_LINEAR;
    texture->magFilter = GL_LINEAR;
    texture->wrapS = GL_REPEAT;
    texture->wrapT = GL_REPEAT;
    texture->width = width;
    texture->height = height;
    texture->target = static_cast<int>(target);
    return texture;
}

} // namespace

CTexture* COGLDevice::CreateTexture(const CImage& image) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glEnable(GL_TEXTURE_2D);
    if (!UploadImage(GL_TEXTURE_2D, image)) {
        glDeleteTextures(1, &name);
        return nullptr;
    }
    return NewTextureRecord(name, image.GetWidth(), image.GetHeight(), GL_TEXTURE_2D);
}

CTexture* COGLDevice::LoadTexture(NVorn::CStream& stream) {
    if (!stream.IsOpen()) return nullptr;
    CImage image;
    if (!image.Load(stream)) return nullptr;
    return CreateTexture(image);
}

// The engine's own files fall back on the player's built-in copies.
CTexture* COGLDevice::LoadTexture(const char* path) {
    CShowFileReader reader(path);
    return LoadTexture(reader.GetStream());
}

// Faces in the order +x, -x, +y, -y, +z, -z; the first failing face ends it.
CTexture* COGLDevice::CreateCubeMap(const CImage& posX, const CImage& negX, const CImage& posY, const CImage& negY,
                                    const CImage& posZ, const CImage& negZ) {
    const CImage* faces[6] = {&posX, &negX, &posY, &negY, &posZ, &negZ};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    for (int i = 0; i < 6; ++i) {
        if (!UploadImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, *faces[i])) {
            glDeleteTextures(1, &name);
            return nullptr;
        }
    }
    return NewTextureRecord(name, -1, -1, GL_TEXTURE_CUBE_MAP);
}

CTexture* COGLDevice::LoadCubeMap(NVorn::CStream& posX, NVorn::CStream& negX, NVorn::CStream& posY,
                                  NVorn::CStream& negY, NVorn::CStream& posZ, NVorn::CStream& negZ) {
    NVorn::CStream* streams[6] = {&posX, &negX, &posY, &negY, &posZ, &negZ};
    for (NVorn::CStream* s : streams) {
        if (!s->IsOpen()) return nullptr;
    }
    CImage images[6];
    for (int i = 0; i < 6; ++i) {
        if (!images[i].Load(*streams[i])) return nullptr;
    }
    return CreateCubeMap(images[0], images[1], images[2], images[3], images[4], images[5]);
}

CTexture* COGLDevice::LoadCubeMap(const char* posX, const char* negX, const char* posY, const char* negY,
                                  const char* posZ, const char* negZ) {
    CShowFileReader r0(posX), r1(negX), r2(posY), r3(negY), r4(posZ), r5(negZ);
    return LoadCubeMap(r0.GetStream(), r1.GetStream(), r2.GetStream(), r3.GetStream(), r4.GetStream(),
                       r5.GetStream());
}

// Binds a texture on a unit (left active) with its four sampling values, or
// switches texturing off there for null.
void COGLDevice::DestroyTexture(CTexture* texture) {
    if (!texture) return;
    if (HasCurrentContext()) glDeleteTextures(1, &texture->name);
    VORN_DELETE(texture);
}

void COGLDevice::BindTexture(int unit, const CTexture* texture) {
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    if (!texture) {
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        return;
    }
    glBindTexture(texture->target, texture->name);
    glTexParameteri(texture->target, GL_TEXTURE_MIN_FILTER, texture->minFilter);
    glTexParameteri(texture->target, GL_TEXTURE_MAG_FILTER, texture->magFilter);
    glTexParameteri(texture->target, GL_TEXTURE_WRAP_S, texture->wrapS);
    glTexParameteri(texture->target, GL_TEXTURE_WRAP_T, texture->wrapT);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glEnable(texture->target);
}
