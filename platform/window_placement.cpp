#include "platform/window_placement.h"

#include <SDL_syswm.h>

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
#endif

}  // namespace

std::optional<ScreenRect> windowSystemRect(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window xwindow = 0;
    if (!x11Window(window, display, xwindow)) return std::nullopt;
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
