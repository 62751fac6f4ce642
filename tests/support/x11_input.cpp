// x11_input.cpp - XTEST key presses and close requests for player tests.
#include "support/x11_input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// The Xlib and XTEST entry points, resolved once.
struct CXlib {
    bool loaded = false;
    Display* (*OpenDisplay)(const char*);
    int (*CloseDisplay)(Display*);
    Status (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*);
    Status (*FetchName)(Display*, Window, char**);
    int (*Free)(void*);
    int (*SetInputFocus)(Display*, Window, int, Time);
    int (*RaiseWindow)(Display*, Window);
    KeyCode (*KeysymToKeycode)(Display*, KeySym);
    Atom (*InternAtom)(Display*, const char*, Bool);
    Status (*SendEvent)(Display*, Window, Bool, long, XEvent*);
    int (*Flush)(Display*);
    int (*Sync)(Display*, Bool);
    int (*WarpPointer)(Display*, Window, Window, int, int, unsigned, unsigned, int, int);
    Status (*GetWindowAttributes)(Display*, Window, XWindowAttributes*);
    int (*FakeKeyEvent)(Display*, unsigned int, Bool, unsigned long);
    XImage* (*GetImage)(Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    int (*GetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                             unsigned long*, unsigned char**);
    XErrorHandler (*SetErrorHandler)(XErrorHandler);
};

// Windows come and go while the tree is walked (the player's own start-up
// windows, other programs on the display): a request on a window that just
// vanished must fail that request, not end the test process as Xlib's
// default handler does.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

template <class T>
bool Resolve(void* library, const char* name, T& out) {
    out = reinterpret_cast<T>(dlsym(library, name));
    return out != nullptr;
}

CXlib& Xlib() {
    static CXlib x;
    static bool tried = false;
    if (tried) return x;
    tried = true;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* tst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib || !tst) return x;
    x.loaded = Resolve(lib, "XOpenDisplay", x.OpenDisplay) && Resolve(lib, "XCloseDisplay", x.CloseDisplay) &&
               Resolve(lib, "XQueryTree", x.QueryTree) && Resolve(lib, "XFetchName", x.FetchName) &&
               Resolve(lib, "XFree", x.Free) && Resolve(lib, "XSetInputFocus", x.SetInputFocus) &&
               Resolve(lib, "XRaiseWindow", x.RaiseWindow) && Resolve(lib, "XKeysymToKeycode", x.KeysymToKeycode) &&
               Resolve(lib, "XInternAtom", x.InternAtom) && Resolve(lib, "XSendEvent", x.SendEvent) &&
               Resolve(lib, "XFlush", x.Flush) && Resolve(lib, "XSync", x.Sync) &&
               Resolve(lib, "XWarpPointer", x.WarpPointer) &&
               Resolve(lib, "XGetWindowAttributes", x.GetWindowAttributes) &&
               Resolve(lib, "XGetWindowProperty", x.GetWindowProperty) && Resolve(lib, "XGetImage", x.GetImage) &&
               Resolve(lib, "XSetErrorHandler", x.SetErrorHandler) &&
               Resolve(tst, "XTestFakeKeyEvent", x.FakeKeyEvent);
    if (x.loaded) x.SetErrorHandler(IgnoreXError);
    return x;
}

// The window's _NET_WM_PID, or -1.
long WindowPid(CXlib& x, Display* display, Window window) {
    Atom type;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    Atom property = x.InternAtom(display, "_NET_WM_PID", False);
    if (x.GetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                            &data) == Success &&
        data) {
        if (items == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
        x.Free(data);
    }
    return pid;
}

// Depth-first search for the process's window with the title.
Window FindWindow(CXlib& x, Display* display, Window root, pid_t pid, const char* title) {
    char* name = nullptr;
    if (x.FetchName(display, root, &name) && name) {
        bool match = strcmp(name, title) == 0;
        x.Free(name);
        if (match && WindowPid(x, display, root) == pid) return root;
    }
    Window rootReturn, parent, *children = nullptr;
    unsigned int count = 0;
    if (!x.QueryTree(display, root, &rootReturn, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) found = FindWindow(x, display, children[i], pid, title);
    if (children) x.Free(children);
    return found;
}

std::string g_privateDisplay;
pid_t g_privateServer = 0;

void StopPrivateDisplay() {
    if (g_privateServer > 0) {
        kill(g_privateServer, SIGTERM);
        waitpid(g_privateServer, nullptr, 0);
        g_privateServer = 0;
    }
}

// Runs action(display, window) on the titled window; false without it.
template <class Action>
bool WithWindow(pid_t pid, const char* title, Action action) {
    CXlib& x = Xlib();
    if (!x.loaded) return false;
    Display* display = x.OpenDisplay(g_privateDisplay.empty() ? nullptr : g_privateDisplay.c_str());
    if (!display) return false;
    Window window = FindWindow(x, display, DefaultRootWindow(display), pid, title);
    bool ok = window && action(x, display, window);
    x.CloseDisplay(display);
    return ok;
}

} // namespace

namespace {
bool g_privateTried = false;
int g_privateAttempt = 0;
std::string g_privateLog;

// True while the private server's process lives.
bool PrivateServerAlive() {
    if (g_privateServer <= 0) return false;
    int raw = 0;
    if (waitpid(g_privateServer, &raw, WNOHANG) == 0) return true;
    g_privateServer = 0;
    return false;
}

// True once a client gets through to the display within the time.
bool Answers(const std::string& display, double seconds) {
    CXlib& x = Xlib();
    if (!x.loaded) return true;  // nothing to probe with; the player will say
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        Display* probe = x.OpenDisplay(display.c_str());
        if (probe) {
            x.CloseDisplay(probe);
            return true;
        }
        if (!PrivateServerAlive()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Starts one Xvfb; its display name, or empty when it does not come up and
// answer. The first asks for the lowest free display number, later ones for
// a number of their own (in case the lowest keeps failing).
std::string StartServer(int attempt) {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int log = open(g_privateLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) dup2(log, 2);
        std::string number = ":" + std::to_string(200 + (getpid() + 37 * attempt) % 700);
        // -ac: no authorisation, whatever XAUTHORITY the test inherited from
        // xvfb-run. -noreset: one server state for the whole test binary,
        // not a regeneration each time its last client leaves (between two
        // players, after the readiness probe).
        const char* common[] = {"-displayfd", fd.c_str(), "-ac", "-noreset", "-screen", "0", "1280x1024x24",
                                "-nolisten", "tcp"};
        std::vector<const char*> argv = {"Xvfb"};
        if (attempt > 0) argv.push_back(number.c_str());
        argv.insert(argv.end(), std::begin(common), std::end(common));
        argv.push_back(nullptr);
        execvp("Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return std::string();
    }
    // The server writes its display number, then a line feed, once it
    // accepts connections. The pipe stays open until the line feed is in:
    // a server whose second write finds the pipe closed ends on the spot
    // ("Cannot write display number"), which is how a display handed out
    // here could stop answering.
    char number[32] = {};
    ssize_t n = 0;
    while (n < static_cast<ssize_t>(sizeof(number)) - 1 && !memchr(number, '\n', static_cast<size_t>(n))) {
        ssize_t got = read(fds[0], number + n, sizeof(number) - 1 - static_cast<size_t>(n));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += got;
    }
    close(fds[0]);
    g_privateServer = pid;
    if (n <= 0) {
        StopPrivateDisplay();
        return std::string();
    }
    std::string display = ":" + std::to_string(atoi(number));
    // The number may come before the server takes connections (seen on a
    // fresh server): wait until a client really gets in.
    if (!Answers(display, 10)) {
        StopPrivateDisplay();
        return std::string();
    }
    return display;
}
} // namespace

const char* RestartPrivateDisplay() {
    StopPrivateDisplay();
    g_privateDisplay.clear();
    g_privateTried = false;
    ++g_privateAttempt;
    return PrivateDisplay();
}

const char* PrivateDisplay() {
    if (g_privateTried) return g_privateDisplay.empty() ? nullptr : g_privateDisplay.c_str();
    g_privateTried = true;
    if (g_privateLog.empty())
        g_privateLog = std::string(P_tmpdir) + "/tidewater-xvfb-" + std::to_string(getpid()) + ".log";
    static bool stopAtExit = false;
    if (!stopAtExit) atexit(StopPrivateDisplay);
    stopAtExit = true;
    // A server that never answers is replaced by one on another number.
    for (int tries = 0; tries < 3 && g_privateDisplay.empty(); ++tries)
        g_privateDisplay = StartServer(g_privateAttempt++);
    return g_privateDisplay.empty() ? nullptr : g_privateDisplay.c_str();
}

std::string PrivateDisplayReport() {
    std::string report = g_privateDisplay.empty()
                             ? std::string("no private X server came up")
                             : "private X server " + g_privateDisplay + (PrivateServerAlive() ? " running" : " gone") +
                                   (Answers(g_privateDisplay, 1) ? ", answers" : ", does not answer");
    FILE* log = fopen(g_privateLog.c_str(), "r");
    if (!log) return report;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), log)) > 0) text.append(buffer, n);
    fclose(log);
    if (text.size() > 1500) text = "..." + text.substr(text.size() - 1500);
    return report + "; its log:\n" + text;
}

bool WaitForWindow(pid_t pid, const char* title, double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (WithWindow(pid, title, [](CXlib&, Display*, Window) { return true; })) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool PressKeyInWindow(pid_t pid, const char* title, unsigned long keysym) {
    return WithWindow(pid, title, [keysym](CXlib& x, Display* display, Window window) {
        XWindowAttributes attributes;
        if (x.GetWindowAttributes(display, window, &attributes)) {
            x.WarpPointer(display, None, window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
        }
        x.RaiseWindow(display, window);
        x.SetInputFocus(display, window, RevertToParent, CurrentTime);
        x.Sync(display, False);
        KeyCode code = x.KeysymToKeycode(display, keysym);
        if (!code) return false;
        x.FakeKeyEvent(display, code, True, 0);
        x.Sync(display, False);
        // Held long enough for a frame to see it down.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x.FakeKeyEvent(display, code, False, 0);
        x.Sync(display, False);
        return true;
    });
}

bool RequestWindowClose(pid_t pid, const char* title) {
    return WithWindow(pid, title, [](CXlib& x, Display* display, Window window) {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = x.InternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(x.InternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        x.SendEvent(display, window, False, NoEventMask, &event);
        x.Flush(display);
        return true;
    });
}

bool GetWindowSize(pid_t pid, const char* title, int* width, int* height) {
    return WithWindow(pid, title, [width, height](CXlib& x, Display* display, Window window) {
        XWindowAttributes attributes;
        if (!x.GetWindowAttributes(display, window, &attributes)) return false;
        *width = attributes.width;
        *height = attributes.height;
        return true;
    });
}

bool ReadWindowPixel(pid_t pid, const char* title, int px, int py, int* red, int* green, int* blue) {
    return WithWindow(pid, title, [=](CXlib& x, Display* display, Window window) {
        XImage* image = x.GetImage(display, window, px, py, 1, 1, AllPlanes, ZPixmap);
        if (!image) return false;
        unsigned long pixel = XGetPixel(image, 0, 0);
        // A TrueColor image: shift each channel down by its mask.
        auto channel = [pixel](unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return static_cast<int>((pixel >> shift) & mask);
        };
        *red = channel(image->red_mask);
        *green = channel(image->green_mask);
        *blue = channel(image->blue_mask);
        XDestroyImage(image);
        return true;
    });
}

bool ReadWindowImage(pid_t pid, const char* title, int px, int py, int width, int height, std::vector<uint8_t>& rgb) {
    return WithWindow(pid, title, [&](CXlib& x, Display* display, Window window) {
        XImage* image = x.GetImage(display, window, px, py, width, height, AllPlanes, ZPixmap);
        if (!image) return false;
        auto shiftOf = [](unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return shift;
        };
        int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
        unsigned long rm = image->red_mask >> rs, gm = image->green_mask >> gs, bm = image->blue_mask >> bs;
        rgb.resize(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int xx = 0; xx < width; ++xx) {
                unsigned long pixel = XGetPixel(image, xx, y);
                uint8_t* out = &rgb[(static_cast<size_t>(y) * width + xx) * 3];
                out[0] = static_cast<uint8_t>((pixel >> rs) & rm);
                out[1] = static_cast<uint8_t>((pixel >> gs) & gm);
                out[2] = static_cast<uint8_t>((pixel >> bs) & bm);
            }
        }
        XDestroyImage(image);
        return true;
    });
}
