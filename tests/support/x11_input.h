// x11_input.h - real input for the player's window under Xvfb: a key press
// through the XTEST extension and the window manager's close request, the
// way a user's keyboard and close box reach the program. Xlib and libXtst are
// loaded at run time, so test binaries need no link to them.
#pragma once

// All calls talk to PrivateDisplay() once it was started, else to $DISPLAY.
// Windows are found by the process that owns them (_NET_WM_PID) and their
// title, so that players of other tests on the same display are left alone.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Starts a private Xvfb (1280 x 1024, 24 bits) for this test binary on first
// call and returns its display name (":N"), or null when none starts. Tests
// that read the screen or move the focus run their player there, apart from
// other tests' windows; the server ends with the test binary.
const char* PrivateDisplay();
// Stops the private X server (if one runs) and starts a fresh one; null when
// it cannot be started.
const char* RestartPrivateDisplay();
// One paragraph on the private server for a failing test: its display,
// whether it runs and answers, the last lines it printed.
std::string PrivateDisplayReport();

// Waits up to timeoutSeconds for a window of the process with this title;
// true when it exists.
bool WaitForWindow(pid_t pid, const char* title, double timeoutSeconds);
// Focuses the window and presses and releases the key (an X keysym, e.g.
// 0xff1b for Escape). False when X, XTEST or the window is missing.
bool PressKeyInWindow(pid_t pid, const char* title, unsigned long keysym);
// The window's size in pixels; false without the window.
bool GetWindowSize(pid_t pid, const char* title, int* width, int* height);
// The colour of one pixel of the window as shown (x, y from its top left).
bool ReadWindowPixel(pid_t pid, const char* title, int x, int y, int* red, int* green, int* blue);
// A width x height area of the window from (x, y), RGB bytes row by row.
bool ReadWindowImage(pid_t pid, const char* title, int x, int y, int width, int height, std::vector<uint8_t>& rgb);
// Sends WM_DELETE_WINDOW to the window, as a close box does.
bool RequestWindowClose(pid_t pid, const char* title);
