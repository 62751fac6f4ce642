// ogldevice_texture.cpp - mipmapped textures and cube maps from engine
// images, and binding them with their sampling parameters.
#include "ogldevice.h"

#include <GL/glew.h>

// Binds a texture on a unit (left active) with its four sampling values, or
// switches texturing off there for null.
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
