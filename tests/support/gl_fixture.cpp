// gl_fixture.cpp - the device opened once per test binary, frame read-back.
// Touches SDL only when a test asks for the device (no global constructors).
#include "support/gl_fixture.h"

#include "gfx/ogldevice.h"

#include <GL/glew.h>

#include <cstdlib>

COGLDevice* OpenTestDevice() {
    // One attempt per process: a failed open is not retried, and later calls return null too.
    static bool tried = false;
    static bool opened = false;
    if (!tried) {
        tried = true;
        opened = g_device->Open(640, 480, false);
        // GLEW is initialised only after a successful Open, which provides the GL context.
        if (opened) glewInit();
    }
    return opened ? g_device : nullptr;
}

void ResetTestFrame() {
    g_device->ResetState();
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

CRGBA CFrame::At(int x, int y) const {
    // Four bytes per pixel, at (y × width + x) × 4.
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return CRGBA{p[0], p[1], p[2], p[3]};
}

CFrame ReadTestFrame() {
    CFrame frame;
    CSize size = g_device->GetSize();
    frame.width = size.width;
    frame.height = size.height;
    // Sized from the device's current size at four bytes per pixel; for the 640 × 480 test window
    // that is 1228800 bytes.
    frame.pixels.resize(static_cast<size_t>(size.width) * size.height * 4);
    g_device->ReadFrame(frame.pixels.data());
    return frame;
}

bool Near(const CRGBA& got, int r, int g, int b, int tolerance) {
    return std::abs(got.r - r) <= tolerance && std::abs(got.g - g) <= tolerance && std::abs(got.b - b) <= tolerance;
}
