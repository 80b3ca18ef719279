// What a window test asks of the X server itself, by mode:
//   cover FILE     maps a window over the whole screen, writes "ready" to
//                  FILE once it is shown, and stays until it is ended
//   stacking       prints the names of the root's shown children, bottom first
//   startup FILE   appends every startup-notification message sent to the
//                  root window to FILE, one a line, after a first "listening"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace {

void append(char const* path, std::string const& line) {
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

int cover(Display* display, char const* file) {
    int const screen = DefaultScreen(display);
    Window const window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
                                              DisplayHeight(display, screen), 0, BlackPixel(display, screen),
                                              BlackPixel(display, screen));
    XStoreName(display, window, "cover");
    XSelectInput(display, window, StructureNotifyMask);
    XMapRaised(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    XSync(display, False);
    append(file, "ready");
    for (;;) pause();
}

int stacking(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 1;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        char* name = nullptr;
        XFetchName(display, children[i], &name);
        std::printf("%s\n", name ? name : "");
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return 0;
}

// Each message comes in 20-byte pieces from one sending window, the first
// of type _NET_STARTUP_INFO_BEGIN, and ends with a NUL byte.
int startup(Display* display, char const* file) {
    Atom const begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    Atom const more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XSync(display, False);
    append(file, "listening");
    std::map<Window, std::string> pending;
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.format != 8) continue;
        if (event.xclient.message_type == begin)
            pending[event.xclient.window].clear();
        else if (event.xclient.message_type != more || !pending.count(event.xclient.window))
            continue;
        std::string& text = pending[event.xclient.window];
        std::string_view const piece(event.xclient.data.b, 20);
        auto const end = piece.find('\0');
        text += piece.substr(0, end);
        if (end != std::string_view::npos) {
            append(file, text);
            pending.erase(event.xclient.window);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    std::string_view const mode = argc > 1 ? argv[1] : "";
    if (mode == "cover" && argc > 2) return cover(display, argv[2]);
    if (mode == "stacking") return stacking(display);
    if (mode == "startup" && argc > 2) return startup(display, argv[2]);
    std::fprintf(stderr, "usage: x_probe cover FILE | stacking | startup FILE\n");
    return 2;
}
