// gl_fixture.h - the real device for rendering tests: one 640 x 480 window
// with its GL context per test binary (under xvfb-run on a headless machine),
// and frame read-back helpers.
#pragma once

#include <cstdint>
#include <vector>

class COGLDevice;

// Opens g_device windowed at 640 x 480 on first use and returns it; null when
// no display or context can be had (the reason is in the log).
COGLDevice* OpenTestDevice();
// A clean start for one test on the open device: reset state, full-frame
// viewport, identity matrices, black frame with a cleared depth buffer.
void ResetTestFrame();

struct CRGBA {
    int r, g, b, a;
};

// The current frame, top row first, RGBA.
struct CFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    // (x, y) with y counted from the top row.
    CRGBA At(int x, int y) const;
};

CFrame ReadTestFrame();

// True when every channel is within tolerance of the expected value.
bool Near(const CRGBA& got, int r, int g, int b, int tolerance = 2);
