#include "platform/window_placement.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// The X connection and window of an SDL window on X11.
bool x11Window(SDL_Window* window, Display*& display, Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display != nullptr;
}

// The window that window's _NET_SUPPORTING_WM_CHECK names, or 0.
Window checkWindowOf(Display* display, Window window) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        named = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return named;
}

// A window manager announces itself with a window on the root that names itself; one that has
// ended leaves the root's property behind, naming a window that is gone.
bool windowManagerRuns(Display* display) {
    const Window named = checkWindowOf(display, DefaultRootWindow(display));
    if (named == 0) return false;
    // A window that is gone raises an error here: it is caught, not reported.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool runs = checkWindowOf(display, named) == named;
    XSync(display, False);
    XSetErrorHandler(previous);
    return runs;
}
#endif

}  // namespace

std::optional<ScreenRect> unmanagedWindowRect(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window xwindow = 0;
    if (!x11Window(window, display, xwindow) || windowManagerRuns(display)) return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xwindow, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, xwindow, attributes.root, 0, 0, &x, &y, &child)) return std::nullopt;
    return ScreenRect{x, y, attributes.width, attributes.height};
#else
    (void)window;
    return std::nullopt;
#endif
}

bool placeWindowDirectly(SDL_Window* window, const ScreenRect& rect) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window xwindow = 0;
    if (!x11Window(window, display, xwindow) || rect.width < 1 || rect.height < 1) return false;
    XMoveResizeWindow(display, xwindow, rect.x, rect.y, static_cast<unsigned>(rect.width),
                      static_cast<unsigned>(rect.height));
    // Done once the server has it, so that the next question about the window sees the change.
    XSync(display, False);
    return true;
#else
    (void)window;
    (void)rect;
    return false;
#endif
}
