// Covers part of the screen with a plain window, for the end-to-end scripts: whatever lay beneath
// must be painted again once it goes.
//
//   e2e_cover <x> <y> <width> <height> [0xRRGGBB]
//
// Maps an override-redirect window (no window manager moves or frames it) filled with the colour
// (red by default), prints its id once the server shows it, and unmaps it on SIGTERM or SIGINT.
// Exit status 0 when it was shown and taken away, 1 on a failure, 2 on bad usage.

#include <X11/Xlib.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "tests/e2e/x_display.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: e2e_cover <x> <y> <width> <height> [0xRRGGBB]\n");
    return 2;
}

// The visual's pixel for a 0xRRGGBB colour.
unsigned long pixel_of(Display* display, unsigned long rgb) {
    XColor colour{};
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
    return colour.pixel;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) return usage();
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    const unsigned long rgb = argc > 5 ? std::strtoul(argv[5], nullptr, 0) : 0xFF0000;
    if (width <= 0 || height <= 0) return usage();

    // Blocked before anything else, so that a signal sent early is waited for, not fatal.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    const XDisplay connection("cover");
    if (!connection) return 1;
    Display* display = connection.get();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = pixel_of(display, rgb);  // the server fills every exposure itself
    attributes.event_mask = StructureNotifyMask;
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display, window);
    XEvent event{};
    do XNextEvent(display, &event);
    while (event.type != MapNotify);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);

    int signal_number = 0;
    sigwait(&stop, &signal_number);
    XUnmapWindow(display, window);
    XDestroyWindow(display, window);
    XSync(display, False);
    return 0;
}
