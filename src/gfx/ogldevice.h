// ogldevice.h - the one OpenGL device: window, context and input over SDL2,
// and the OpenGL services every effect uses (textures, cube maps, GLSL
// programs, vertex buffers, render-state helpers, debug text and lines).
//
// The frame is always 640 x 480 (or whatever Open was given) as effects see
// it: drawing goes into an off-screen frame buffer of exactly that size,
// which Present scales into the window (1:1 when windowed, letter-boxed on a
// desktop-sized full-screen window). Effects that bind a frame buffer of their
// own restore GetFrameBuffer() afterwards, never frame buffer 0.
//
// Records (CTexture, CProgram, CVertexBuffer, CRenderTarget) come from the
// tracked allocator and belong to the caller, who gives each back to the
// device's Destroy… of its kind: every Create…/Load… has its Destroy…, which
// frees the GL objects (when a context is current) and the record. Nothing
// else deletes a device object.
// Dependencies: SDL2 (this module and the sound module only), GLEW, GLU, the
// engine's image type and streams.
#pragma once

#include "gfx/device.h"

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

#include <cstdint>

namespace NVorn {
class CImage;
class CStream;
} // namespace NVorn

struct SDL_Window;

struct CTexture {
    unsigned name;
    int minFilter; // applied at every bind
    int magFilter;
    int wrapS;
    int wrapT;
    int width;  // -1 for a cube map
    int height; // -1 for a cube map
    int target; // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
};

struct CProgram {
    unsigned handle;
};

struct CVertexBuffer {
    unsigned name;
};

// An off-screen frame buffer with a colour and a depth-stencil render buffer.
struct CRenderTarget {
    unsigned frameBuffer;
    unsigned colorBuffer;
    unsigned depthBuffer;
    int width;
    int height;
};

class COGLDevice : public CDevice {
public:
    COGLDevice();
    ~COGLDevice() override;

    // --- window, presentation, input (ogldevice_window.cpp, ogldevice_input.cpp)
    bool Open(int width, int height, bool fullscreen) override;
    void Present() override;
    // Leaves full screen and gives the display mode back; the process may
    // open no second window afterwards.
    void Close() override;
    CSize GetSize() override;
    void SetTitle(const char* text) override;
    CVector2 GetMouseDelta() override;
    void ResetMouseDelta() override;
    bool IsKeyDown(int virtualKey) override;
    // True when the key went down (not a repeat) during the last
    // PumpMessages: one press is seen once, however short or slow the frame.
    bool WasKeyPressed(int virtualKey) override;

    // Dispatches pending window events; false once the window was asked to
    // close (the show ends after the current frame).
    bool PumpMessages();
    // True once a close request arrived.
    bool QuitRequested() const { return m_quit; }
    // Frame buffer that holds the frame (0 when drawing goes to the window).
    unsigned GetFrameBuffer() const { return m_frameBuffer; }
    // Binds the frame's frame buffer again (after an effect drew elsewhere).
    void BindFrameBuffer();
    // Copies the current frame, top row first, as RGBA bytes (width * height
    // * 4), before Present; false without an open device.
    bool ReadFrame(uint8_t* rgba);
    // Swap interval: 0 draws as fast as possible, 1 waits for the display.
    void SetSwapInterval(int interval);
    // Window size on screen in pixels (differs from GetSize when scaled).
    CSize GetWindowSize();
    bool IsFullscreen() const { return m_fullscreen; }
    bool HasFocus() const { return m_focus; }
    // Whether mouse motion is captured while focused (off for unattended
    // runs, so that a stray mouse cannot move the camera).
    void SetMouseCapture(bool enabled);
    // Whether Open may fall back to drawing without a window when the display
    // cannot be opened. Only unattended runs (capture, check) allow it: an
    // interactive show without a window could be neither seen nor stopped.
    // Call before Open.
    void SetWindowlessAllowed(bool allowed) { m_windowlessAllowed = allowed; }
    // Whether Open draws off screen from the start (a run with nothing to
    // show, such as a check): no window, and no wait on a busy display.
    // Call before Open.
    void SetOffscreenFirst(bool first) { m_offscreenFirst = first; }

    // --- textures and cube maps (ogldevice_texture.cpp)
    // Loads by path read the engine's own files from the player's built-in
    // copies when the show lacks them (builtinfiles.h); so does LoadProgram.
    CTexture* CreateTexture(const NVorn::CImage& image);
    CTexture* LoadTexture(NVorn::CStream& stream);
    CTexture* LoadTexture(const char* path);
    CTexture* CreateCubeMap(const NVorn::CImage& posX, const NVorn::CImage& negX, const NVorn::CImage& posY,
                            const NVorn::CImage& negY, const NVorn::CImage& posZ, const NVorn::CImage& negZ);
    CTexture* LoadCubeMap(NVorn::CStream& posX, NVorn::CStream& negX, NVorn::CStream& posY, NVorn::CStream& negY,
                          NVorn::CStream& posZ, NVorn::CStream& negZ);
    CTexture* LoadCubeMap(const char* posX, const char* negX, const char* posY, const char* negY, const char* posZ,
                          const char* negZ);
    void BindTexture(int unit, const CTexture* texture);
    // Frees a texture or cube map of any Create…/Load… above; null is fine.
    void DestroyTexture(CTexture* texture);

    // --- GLSL programs (ogldevice_program.cpp)
    CProgram* LoadProgram(const char* path);
    CProgram* CompileProgram(NVorn::CStream& stream, const char* name);
    void UseProgram(CProgram* program);
    // Frees a program of LoadProgram or CompileProgram; null is fine.
    void DestroyProgram(CProgram* program);
    CProgram* GetCurrentProgram() const { return m_currentProgram; }
    void SetUniform(int count, const char* name, float x, float y = 0, float z = 0, float w = 0);
    void SetUniformArray(int count, const char* name, int elements, const float* values);
    void SetVertexAttribute(const char* name, const CVertexBuffer* buffer, int size, int type, bool normalized,
                            int stride, const void* offset);
    // Shader files whose compile or link left an info log, in load order.
    int GetShaderProblemCount() const;
    const char* GetShaderProblem(int index) const;

    // --- buffers, arrays and state (ogldevice_state.cpp)
    CVertexBuffer* CreateVertexBuffer(const void* data, int bytes);
    void DestroyVertexBuffer(CVertexBuffer* buffer);
    // An RGBA8 colour and depth24-stencil8 target of width x height, cleared;
    // null when the driver has no frame buffer objects or the target is
    // incomplete. The frame buffer binding is left as it was.
    CRenderTarget* CreateRenderTarget(int width, int height);
    void DestroyRenderTarget(CRenderTarget* target);
    // True while a GL context is current on this thread (tools build effect
    // trees without one; then Destroy… frees records only).
    static bool HasCurrentContext();
    void SetVertexPointer(const void* data, int size, int type, int stride);
    void SetNormalPointer(const void* data, int type, int stride);
    void SetColorPointer(const void* data, int size, int type, int stride);
    void SetBlend(bool enable, int source = -1, int destination = -1);
    void ResetArrays();
    void ResetState();
    // Line width in pixels of the 640 x 480 frame: lines keep their share of
    // the picture at any frame size (the width is scaled by height / 480).
    // ResetState sets 1.
    void SetLineWidth(float pixels);
    void Begin2D(float width, float height);
    void End2D();

    // --- debug text and lines (ogldevice_draw.cpp)
    void Print(const CTexture* font, float x, float y, const char* format, ...) __attribute__((format(printf, 5, 6)));
    void DrawGrid(int planes);
    void DrawAxes(const CMatrix4& frame);
    void DrawLine(const CVector3& from, const CVector3& to, float red, float green, float blue, float alpha);

    // Size limits of the shader file format (bytes, terminator included).
    static const int kMaxShaderSection = 32768;
    static const int kMaxShaderLine = 4096;
    static const int kMaxPrintText = 4096;

private:
    bool CreateFrameBuffer();
    void BlitFrame();
    void HandleFocus(bool gained);
    bool UploadImage(unsigned target, const NVorn::CImage& image);
    // Logs an info log under title; the problem it holds is recorded for
    // file (title when null).
    bool PrintInfoLog(unsigned object, const char* title, const char* file = nullptr);
    void RecordShaderProblem(const char* name);

    CProgram* m_currentProgram = nullptr;
    SDL_Window* m_window = nullptr;
    void* m_context = nullptr; // SDL_GLContext
    int m_width = 0;
    int m_height = 0;
    bool m_fullscreen = false;
    bool m_focus = false;
    bool m_quit = false;
    bool m_mouseCapture = true;
    bool m_videoStarted = false;
    bool m_windowlessAllowed = false;
    bool m_offscreenFirst = false;
    int m_mouseDeltaX = 0;
    int m_mouseDeltaY = 0;
    unsigned m_frameBuffer = 0;
    unsigned m_colorBuffer = 0;
    unsigned m_depthBuffer = 0;
    // Key state by SDL scancode, kept from the event stream.
    bool m_keys[512] = {};
    // Keys pressed during the last PumpMessages, released or not.
    bool m_pressed[512] = {};
    // The same without the keyboard's repeats: presses for WasKeyPressed.
    bool m_tapped[512] = {};
    // Names of shader files that left an info log; made on first use so that
    // constructing the device allocates nothing.
    NVorn::CDynamicArray<NVorn::String>* m_shaderProblems = nullptr;
};

// Splits a shader file into its vertex and fragment texts, each in a buffer
// of COGLDevice::kMaxShaderSection bytes; false when a limit cut something.
bool SplitShaderFile(NVorn::CStream& stream, const char* name, char* vertexText, char* fragmentText);

// The one device; every module reaches the window and GL through it.
extern COGLDevice* g_device;
