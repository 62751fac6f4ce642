// ogldevice_input.cpp - the device's window events, keys and mouse.
//
// Key state is kept from the SDL event stream by scancode and read by the
// classic virtual-key codes through one table. Mouse motion counts only while
// the window has the focus, when SDL's relative mode keeps the cursor in the
// window and hidden; losing the focus gives the cursor back.
#include "gfx/ogldevice.h"

#include <SDL2/SDL.h>

namespace {

struct CKeyMapping {
    int virtualKey;
    SDL_Scancode first;
    SDL_Scancode second; // SDL_SCANCODE_UNKNOWN when one key
};

// Keys that are not letters, digits or function keys.
const CKeyMapping kKeyTable[] = {
    {kKeyBackspace, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_UNKNOWN},
    {kKeyTab, SDL_SCANCODE_TAB, SDL_SCANCODE_UNKNOWN},
    {kKeyReturn, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER},
    {kKeyShift, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT},
    {kKeyControl, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL},
    {kKeyAlt, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT},
    {kKeyPause, SDL_SCANCODE_PAUSE, SDL_SCANCODE_UNKNOWN},
    {kKeyEscape, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN},
    {kKeySpace, SDL_SCANCODE_SPACE, SDL_SCANCODE_UNKNOWN},
    {kKeyPageUp, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_UNKNOWN},
    {kKeyPageDown, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_UNKNOWN},
    {kKeyEnd, SDL_SCANCODE_END, SDL_SCANCODE_UNKNOWN},
    {kKeyHome, SDL_SCANCODE_HOME, SDL_SCANCODE_UNKNOWN},
    {kKeyLeft, SDL_SCANCODE_LEFT, SDL_SCANCODE_UNKNOWN},
    {kKeyUp, SDL_SCANCODE_UP, SDL_SCANCODE_UNKNOWN},
    {kKeyRight, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UNKNOWN},
    {kKeyDown, SDL_SCANCODE_DOWN, SDL_SCANCODE_UNKNOWN},
    {kKeyInsert, SDL_SCANCODE_INSERT, SDL_SCANCODE_UNKNOWN},
    {kKeyDelete, SDL_SCANCODE_DELETE, SDL_SCANCODE_UNKNOWN},
    {kKeyLeftShift, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_UNKNOWN},
    {kKeyRightShift, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UNKNOWN},
    {kKeyLeftControl, SDL_SCANCODE_LCTRL, SDL_SCANCODE_UNKNOWN},
    {kKeyRightControl, SDL_SCANCODE_RCTRL, SDL_SCANCODE_UNKNOWN},
};

// The scancodes of a virtual key; false for a code the table lacks.
bool MapVirtualKey(int vk, SDL_Scancode* first, SDL_Scancode* second) {
    *second = SDL_SCANCODE_UNKNOWN;
    if (vk >= 'A' && vk <= 'Z') {
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (vk - 'A'));
        return true;
    }
    if (vk == '0') {
        *first = SDL_SCANCODE_0; // SDL orders the digits 1..9, 0
        return true;
    }
    if (vk >= '1' && vk <= '9') {
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (vk - '1'));
        return true;
    }
    if (vk >= kKeyF1 && vk < kKeyF1 + 12) {
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (vk - kKeyF1));
        return true;
    }
    for (const CKeyMapping& m : kKeyTable) {
        if (m.virtualKey == vk) {
            *first = m.first;
            *second = m.second;
            return true;
        }
    }
    return false;
}

} // namespace

// Handles every pending event; false once a close was requested.
bool COGLDevice::PumpMessages() {
    // A key pressed since the last pump counts as down for the coming frame
    // even when it was released again before the frame: slow frames must not
    // swallow a short tap.
    for (bool& pressed : m_pressed) pressed = false;
    for (bool& tapped : m_tapped) tapped = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            m_quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) HandleFocus(true);
            else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) HandleFocus(false);
            else if (event.window.event == SDL_WINDOWEVENT_CLOSE) m_quit = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int code = event.key.keysym.scancode;
            if (code > 0 && code < static_cast<int>(sizeof(m_keys))) {
                m_keys[code] = event.type == SDL_KEYDOWN;
                if (event.type == SDL_KEYDOWN) m_pressed[code] = true;
                if (event.type == SDL_KEYDOWN && !event.key.repeat) m_tapped[code] = true;
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (m_focus && m_mouseCapture) {
                m_mouseDeltaX += event.motion.xrel;
                m_mouseDeltaY += event.motion.yrel;
            }
            break;
        default:
            break;
        }
    }
    return !m_quit;
}

// Focus gained: capture the mouse from a fresh start. Lost: let it go, and
// forget held keys (their releases go to another window).
void COGLDevice::HandleFocus(bool gained) {
    m_focus = gained;
    if (gained) {
        m_mouseDeltaX = 0;
        m_mouseDeltaY = 0;
        if (m_mouseCapture) SDL_SetRelativeMouseMode(SDL_TRUE);
    } else {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        for (bool& key : m_keys) key = false;
        for (bool& key : m_pressed) key = false;
    }
}

void COGLDevice::SetMouseCapture(bool enabled) {
    m_mouseCapture = enabled;
    if (!enabled) SDL_SetRelativeMouseMode(SDL_FALSE);
    else if (m_focus) SDL_SetRelativeMouseMode(SDL_TRUE);
}

CVector2 COGLDevice::GetMouseDelta() {
    CVector2 delta;
    delta.x = static_cast<float>(m_mouseDeltaX);
    delta.y = static_cast<float>(m_mouseDeltaY);
    return delta;
}

void COGLDevice::ResetMouseDelta() {
    m_mouseDeltaX = 0;
    m_mouseDeltaY = 0;
}

bool COGLDevice::WasKeyPressed(int virtualKey) {
    SDL_Scancode first, second;
    if (!MapVirtualKey(virtualKey, &first, &second)) return false;
    return m_tapped[first] || (second != SDL_SCANCODE_UNKNOWN && m_tapped[second]);
}

bool COGLDevice::IsKeyDown(int virtualKey) {
    SDL_Scancode first, second;
    if (!MapVirtualKey(virtualKey, &first, &second)) return false;
    auto down = [this](SDL_Scancode code) { return m_keys[code] || m_pressed[code]; };
    return down(first) || (second != SDL_SCANCODE_UNKNOWN && down(second));
}
