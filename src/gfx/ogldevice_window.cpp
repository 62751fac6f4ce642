// ogldevice_window.cpp - the device's window, GL context, off-screen frame
// and presentation, over SDL2 video and GLEW.
//
// Full screen uses a real display mode of the frame's size when the display
// offers one at 32 bits; otherwise a desktop-sized borderless window shows the
// frame scaled to fit between black bars. Either way effects draw into a
// frame buffer of exactly the requested size, so they never see the window's.
#include "gfx/ogldevice.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

using namespace NVorn;

namespace {

COGLDevice g_oglDevice;

// One failure line: the device's own text, then SDL's reason.
void LogFailure(const char* text) {
    const char* reason = SDL_GetError();
    LogFAt(ELogLevel::Error, "%s: %s\n", text, reason && reason[0] ? reason : "no reason given");
}

// A display mode of exactly width x height at 32 bits per pixel (24 colour
// bits count too: X servers report depth, not storage).
bool FindDisplayMode(int width, int height, SDL_DisplayMode* found) {
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        int bits = SDL_BITSPERPIXEL(mode.format);
        if (mode.w == width && mode.h == height && (bits == 32 || bits == 24)) {
            *found = mode;
            return true;
        }
    }
    return false;
}

bool IsWindowless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy"));
}

// SDL's video with one named driver; false when it does not start.
bool StartVideoWith(const char* driver) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return started;
}

// SDL's video, on the user's display when there is one. A run with nothing
// to show (offscreenFirst) draws off screen from the start and never waits
// on a display. An X display that does not answer at once (a busy server)
// is retried a few times before drawing off screen. Drivers are named
// rather than left to SDL's order: probing a Wayland display that is not
// there prints a client library's complaint on the console.
bool StartVideo(bool offscreenFirst) {
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    bool hasDisplay = display && *display, hasWayland = wayland && *wayland;
    if (getenv("SDL_VIDEODRIVER")) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; // the user's choice
    if (offscreenFirst || (!hasDisplay && !hasWayland)) {
        if (StartVideoWith("offscreen")) return true;
        if (!hasDisplay && !hasWayland) return false;
    }
    if (hasWayland) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            if (!IsWindowless() || !hasDisplay) return true;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    if (hasDisplay) {
        // Retries are the log's; the console hears only the outcome.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (StartVideoWith("x11")) return true;
            LogF("[OPENGL] The display '%s' does not answer (%s); trying again\n", display, SDL_GetError());
            SDL_Delay(200);
        }
        LogFAt(ELogLevel::Warning, "[OPENGL] The display '%s' does not answer (%s): drawing without a window\n",
               display, SDL_GetError());
    }
    return StartVideoWith("offscreen");
}

// Context attributes: double-buffered RGBA with alpha, depth and stencil, in
// a compatibility profile (effects use the fixed-function pipeline).
bool SetContextAttributes() {
    struct Attribute {
        SDL_GLattr attribute;
        int value;
    };
    static const Attribute kAttributes[] = {
        {SDL_GL_RED_SIZE, 8},
        {SDL_GL_GREEN_SIZE, 8},
        {SDL_GL_BLUE_SIZE, 8},
        {SDL_GL_ALPHA_SIZE, 8},
        {SDL_GL_DEPTH_SIZE, 24},
        {SDL_GL_STENCIL_SIZE, 8},
        {SDL_GL_DOUBLEBUFFER, 1},
        {SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY},
    };
    for (const Attribute& a : kAttributes) {
        if (SDL_GL_SetAttribute(a.attribute, a.value) != 0) return false;
    }
    return true;
}

// True when the bound frame buffer (the frame's, or the window's when there
// is none) meets the minimum sizes; logs what it has when it does not.
bool FrameMeetsMinimum() {
    GLint alpha = 0, depth = 0, stencil = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    if (alpha >= 8 && depth >= 24 && stencil >= 8) return true;
    LogFAt(ELogLevel::Error, "opengl: Can't find a suitable pixel format.: %d alpha, %d depth and %d stencil bits where 8, 24 and 8 are "
         "needed\n",
         alpha, depth, stencil);
    return false;
}

} // namespace

COGLDevice* g_device = &g_oglDevice;

COGLDevice::COGLDevice() {}

// Nothing to tear down here: the window and context go with the process.
COGLDevice::~COGLDevice() {}

// Creates the window, the context and the off-screen frame.
bool COGLDevice::Open(int width, int height, bool fullscreen) {
    if (m_window) {
        LogAt(ELogLevel::Error, "opengl: Error creating window: the device is already open\n");
        return false;
    }
    if (!m_videoStarted) {
        if (!StartVideo(m_offscreenFirst)) {
            LogFailure("opengl: Couldn't register window class");
            return false;
        }
        m_videoStarted = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        LogF("[OPENGL] Video driver: %s\n", driver ? driver : "none");
        if (IsWindowless() && !m_windowlessAllowed) {
            LogAt(ELogLevel::Error, "opengl: Error creating window: no display to show the show on (is DISPLAY set?)\n");
            return false;
        }
    }
    if (!SetContextAttributes()) {
        LogFailure("opengl: Can't set the pixel format.");
        return false;
    }

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_DisplayMode mode;
    bool realMode = false;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    int windowWidth = width, windowHeight = height;
    if (fullscreen) {
        realMode = FindDisplayMode(width, height, &mode);
        SDL_DisplayMode desktop;
        if (realMode) {
            flags |= SDL_WINDOW_FULLSCREEN;
        } else {
            LogFAt(ELogLevel::Warning, "[OPENGL] The display offers no %d x %d 32-bit mode: showing the frame scaled on the desktop\n", width,
                 height);
            // Desktop-sized and borderless from the start, so that it covers
            // the screen even where no window manager honours full screen.
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
            if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
                x = y = 0;
                windowWidth = desktop.w;
                windowHeight = desktop.h;
            }
        }
    }
    m_window = SDL_CreateWindow("Vantor!", x, y, windowWidth, windowHeight, flags);
    if (!m_window) {
        LogFailure("opengl: Error creating window");
        return false;
    }
    if (realMode) {
        SDL_SetWindowDisplayMode(m_window, &mode);
        if (!(SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN)) {
            LogAt(ELogLevel::Error, "opengl: Error changing display mode\n");
            return false;
        }
    }
    if (fullscreen) SDL_ShowCursor(SDL_DISABLE);
    m_width = width;
    m_height = height;
    m_fullscreen = fullscreen;

    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        LogFailure("opengl: Can't create a GL rendering context.");
        return false;
    }
    if (SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context)) != 0) {
        LogFailure("opengl: Can't activate the GL rendering context.");
        return false;
    }
    // The frame buffer entry points come from the extension loader; the entry
    // code initialises it again and reports its status.
    glewInit();
    if (!CreateFrameBuffer()) {
        Log("[OPENGL] No frame buffer objects: drawing straight into the window\n");
    }
    // Effects draw into the frame: that is where the bits must be.
    if (!FrameMeetsMinimum()) return false;
    glViewport(0, 0, width, height);
    return true;
}

// The off-screen frame: colour plus packed depth and stencil, frame-sized.
bool COGLDevice::CreateFrameBuffer() {
    if (!GLEW_VERSION_3_0 && !GLEW_ARB_framebuffer_object) return false;
    glGenRenderbuffers(1, &m_colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_width, m_height);
    glGenRenderbuffers(1, &m_depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_width, m_height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &m_frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_frameBuffer);
        glDeleteRenderbuffers(1, &m_colorBuffer);
        glDeleteRenderbuffers(1, &m_depthBuffer);
        m_frameBuffer = m_colorBuffer = m_depthBuffer = 0;
        return false;
    }
    // The frame starts black, as a fresh window would.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

void COGLDevice::BindFrameBuffer() {
    if (m_frameBuffer) glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
}

// Scales the frame into the window, centred, with black bars; the render
// state effects left behind is kept.
void COGLDevice::BlitFrame() {
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(m_window, &drawableWidth, &drawableHeight);
    if (drawableWidth <= 0 || drawableHeight <= 0) return;
    // Largest size of the frame's aspect that fits, in whole pixels.
    long long wide = static_cast<long long>(drawableWidth) * m_height;
    long long tall = static_cast<long long>(drawableHeight) * m_width;
    int outWidth = drawableWidth, outHeight = drawableHeight;
    if (wide > tall) outWidth = static_cast<int>(tall / m_height);
    else outHeight = static_cast<int>(wide / m_width);
    int left = (drawableWidth - outWidth) / 2;
    int bottom = (drawableHeight - outHeight) / 2;

    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frameBuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (outWidth != drawableWidth || outHeight != drawableHeight) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    bool exact = outWidth == m_width && outHeight == m_height;
    glBlitFramebuffer(0, 0, m_width, m_height, left, bottom, left + outWidth, bottom + outHeight, GL_COLOR_BUFFER_BIT,
                      exact ? GL_NEAREST : GL_LINEAR);
    glPopAttrib();
}

// Shows the frame; drawing goes on in the same frame buffer afterwards.
void COGLDevice::Present() {
    if (!m_window) return;
    if (m_frameBuffer) BlitFrame();
    SDL_GL_SwapWindow(m_window);
    if (m_frameBuffer) glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
}

// Reads the frame before Present, flipping GL's bottom-up rows.
bool COGLDevice::ReadFrame(uint8_t* rgba) {
    if (!m_window || !rgba) return false;
    GLint packAlignment = 4, packBuffer = 0, readFrameBuffer = 0, readBuffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFrameBuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (packBuffer) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (m_frameBuffer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frameBuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        glReadBuffer(GL_BACK);
    }
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (packBuffer) glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFrameBuffer);
    glReadBuffer(readBuffer);

    int rowBytes = m_width * 4;
    uint8_t* swap = static_cast<uint8_t*>(VORN_ALLOC(rowBytes));
    for (int top = 0, bottom = m_height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = rgba + static_cast<size_t>(top) * rowBytes;
        uint8_t* b = rgba + static_cast<size_t>(bottom) * rowBytes;
        memcpy(swap, a, rowBytes);
        memcpy(a, b, rowBytes);
        memcpy(b, swap, rowBytes);
    }
    VORN_FREE(swap);
    return true;
}

// Gives a real display mode back and releases the window. On Linux a changed
// mode would otherwise outlive the process.
void COGLDevice::Close() {
    if (m_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    if (m_window) SDL_DestroyWindow(m_window);
    m_context = nullptr;
    m_window = nullptr;
    m_frameBuffer = m_colorBuffer = m_depthBuffer = 0;
    if (m_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_videoStarted = false;
    if (m_shaderProblems) VORN_DELETE(m_shaderProblems);
    m_shaderProblems = nullptr;
}

CSize COGLDevice::GetSize() {
    return CSize{m_width, m_height};
}

CSize COGLDevice::GetWindowSize() {
    CSize size{0, 0};
    if (m_window) SDL_GL_GetDrawableSize(m_window, &size.width, &size.height);
    return size;
}

void COGLDevice::SetTitle(const char* text) {
    if (m_window) SDL_SetWindowTitle(m_window, text ? text : "");
}

void COGLDevice::SetSwapInterval(int interval) {
    if (m_window) SDL_GL_SetSwapInterval(interval);
}
