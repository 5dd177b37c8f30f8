/*
 * Answers the window tests' questions by opening a fresh connection to the X server named by
 * DISPLAY on each call; the connection closes when the call returns. Each entry point installs an
 * error handler that ignores X errors, so a window destroyed mid-query yields an empty or negative
 * answer instead of ending the process. Titles are found by walking the whole window tree from the
 * root. Pictures are read with XGetImage, and the window-manager check follows
 * _NET_SUPPORTING_WM_CHECK twice.
 */
#include "support/x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

// Windows that vanish while they are looked at must not end the test process.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

void collectTitled(Display* display, Window window, const std::string& title, std::vector<unsigned long>& out) {
    // The title as bytes, whatever its encoding is called (STRING, or UTF8_STRING as SDL's
    // message box has it): the titles looked for are plain ASCII.
    XTextProperty name{};
    // Only 8-bit titles are compared, byte for byte over nitems, so a title in another format or
    // with any extra byte never matches.
    if (XGetWMName(display, window, &name) && name.value) {
        if (name.format == 8 && title == std::string(reinterpret_cast<const char*>(name.value), name.nitems))
            out.push_back(window);
        XFree(name.value);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A failed query, such as a window that has gone away, only ends this branch. Windows matched
    // so far stay in out, each parent ahead of its children.
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) collectTitled(display, children[i], title, out);
    if (children) XFree(children);
}

}  // namespace

std::vector<unsigned long> windowsTitled(const std::string& title) {
    std::vector<unsigned long> out;
    const DisplayPtr display = openDisplay();
    if (!display) return out;
    XSetErrorHandler(ignoreErrors);
    collectTitled(display.get(), DefaultRootWindow(display.get()), title, out);
    return out;
}

WindowPicture captureWindow(unsigned long window) {
    WindowPicture picture;
    const DisplayPtr display = openDisplay();
    if (!display) return picture;
    XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes;
    // Unmapped or unviewable windows give the empty picture, the same as a window that is gone.
    if (!XGetWindowAttributes(display.get(), window, &attributes) || attributes.map_state != IsViewable) return picture;
    XImage* image = XGetImage(display.get(), window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    // With 32-bit pixels in LSBFirst order, the first three bytes of each pixel become the low,
    // middle and high byte of the value directly. Any other layout goes through XGetPixel.
    const bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) + size_t(y) * size_t(image->bytes_per_line);
        for (int x = 0; x < picture.width; ++x) {
            const u32 pixel = plain ? u32(row[4 * x]) | u32(row[4 * x + 1]) << 8 | u32(row[4 * x + 2]) << 16
                                    : u32(XGetPixel(image, x, y));
            // The mask drops any top byte, so every stored pixel fits 0xRRGGBB.
            picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] = pixel & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return picture;
}

namespace {

// The window that a window's _NET_SUPPORTING_WM_CHECK names, or 0.
Window checkWindowOf(Display* display, Window window) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    // Only a single 32-bit window value counts. A missing property, another type or any other
    // length gives 0.
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        named = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return named;
}

}  // namespace

std::string describeWindow(unsigned long window) {
    const DisplayPtr display = openDisplay();
    if (!display) return "no display";
    XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.get(), window, &attributes)) return "no such window";
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display.get(), window, attributes.root, 0, 0, &x, &y, &child);
    const char* states[] = {"unmapped", "unviewable", "viewable"};
    // The modulo keeps the index within the three names whatever map_state holds. The position is
    // the window's top-left corner translated into root coordinates.
    return std::string(states[attributes.map_state % 3]) + " " + std::to_string(attributes.width) + "x" +
           std::to_string(attributes.height) + " at " + std::to_string(x) + "," + std::to_string(y);
}

bool windowManagerRunning() {
    const DisplayPtr display = openDisplay();
    if (!display) return false;
    XSetErrorHandler(ignoreErrors);
    // The root names a window that names itself, as long as the manager that made it runs: a
    // manager that ended leaves the root's property behind, naming a window that is gone.
    const Window named = checkWindowOf(display.get(), DefaultRootWindow(display.get()));
    return named != 0 && checkWindowOf(display.get(), named) == named;
}
