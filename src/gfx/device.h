// device.h - the abstract window, presentation and input interface.
//
// The entry code and a few effects reach the screen only through these
// operations; COGLDevice (ogldevice.h) implements them over SDL2 and OpenGL.
// Key codes are the classic virtual-key numbers (27 Escape, 65..90 letters),
// so scripts and code read the same on every platform.
#pragma once

#include <vorn/math/vecmath.h>

struct CSize {
    int width;
    int height;
};

// Virtual-key codes the program reads.
enum EVirtualKey {
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyReturn = 13,
    kKeyShift = 16,
    kKeyControl = 17,
    kKeyAlt = 18,
    kKeyPause = 19,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyInsert = 45,
    kKeyDelete = 46,
    kKey0 = 48, // '0'..'9' are 48..57
    kKeyA = 65, // 'A'..'Z' are 65..90
    kKeyD = 68,
    kKeyJ = 74,
    kKeyK = 75,
    kKeyL = 76,
    kKeyS = 83,
    kKeyW = 87,
    kKeyF1 = 112, // F1..F12 are 112..123
    kKeyLeftShift = 160,
    kKeyRightShift = 161,
    kKeyLeftControl = 162,
    kKeyRightControl = 163,
};

class CDevice {
public:
    virtual ~CDevice() {}
    // Opens the window and makes its GL context current; false after one log
    // line with the reason.
    virtual bool Open(int width, int height, bool fullscreen) = 0;
    // Shows the finished frame.
    virtual void Present() = 0;
    virtual void Close() = 0;
    // The frame's size in pixels as given to the last successful Open.
    virtual CSize GetSize() = 0;
    virtual void SetTitle(const char* text) { (void)text; }
    // Relative mouse motion accumulated while the window had the focus, in
    // pixels (x right, y down).
    virtual CVector2 GetMouseDelta() = 0;
    virtual void ResetMouseDelta() = 0;
    // True while the key with this virtual-key code is held down.
    virtual bool IsKeyDown(int virtualKey) = 0;
    // True once per press of the key (seen in the frame after it), for keys
    // that act on a press rather than while held.
    virtual bool WasKeyPressed(int virtualKey) { (void)virtualKey; return false; }
};
