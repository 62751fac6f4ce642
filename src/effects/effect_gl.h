// effect_gl.h - small GL helpers the drawing effects share: whether a GL
// context is current (tools build effect trees without a display), and the
// release of device records an effect owns.
// Depends on: device records, GLEW.
#pragma once

struct CTexture;
struct CProgram;

// True when a GL context is current on this thread. Effects load GL
// resources only then; without one (vorntool) they publish null.
bool HaveGLContext();

// Gives a texture back to the device and clears the pointer; null is fine.
void ReleaseTexture(CTexture*& texture);
// Gives a program back to the device and clears the pointer; null is fine.
void ReleaseProgram(CProgram*& program);

// The full-frame quad of the post-processing effects in the 640 x 480 screen
// space at z = -1, in colour (1, 1, 1, alpha): a texture copied from the
// frame shows upright (texture row 0 is the frame's bottom row).
void DrawFullScreenQuad(float alpha = 1.0f);

// Copies the frame's lower-left width x height pixels into level 0 of the
// texture, which must be bound to GL_TEXTURE_2D: the same pixels as
// glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, width, height, 0), but
// once the level has that size it is overwritten in place rather than
// defined anew, which spares the driver a new image in every frame. Keeps
// the texture's width and height up to date.
void CopyFrameInto(CTexture* texture, int width, int height);
