// Takes every free cell of the default colormap, for the end-to-end scripts: a client that starts
// after it finds no room for a colour the colormap does not hold already.
//
//   e2e_fill_colormap
//
// Allocates the cells read-write (as a paint program does), prints how many it took once the
// server has them, and holds them until SIGTERM or SIGINT. Exit status 0 when it took and gave
// them back, 1 on a failure (a colormap with no cells to take, for one).

#include <X11/Xlib.h>
#include <signal.h>

#include <cstdio>
#include <vector>

#include "tests/e2e/x_display.h"

namespace {

// A refusal of cells comes as a protocol error, and is an answer here.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
    // Blocked before anything else, so that a signal sent early is waited for, not fatal.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    const XDisplay connection("fill_colormap");
    if (!connection) return 1;
    Display* display = connection.get();
    XSetErrorHandler(ignore_error);
    const Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    // Asked for in halves: a request for more cells than are free takes none.
    std::vector<unsigned long> taken;
    for (int ask = DisplayCells(display, DefaultScreen(display)); ask > 0;) {
        std::vector<unsigned long> pixels(static_cast<std::size_t>(ask));
        if (XAllocColorCells(display, colormap, False, nullptr, 0, pixels.data(), static_cast<unsigned>(ask))) {
            taken.insert(taken.end(), pixels.begin(), pixels.end());
        } else {
            ask /= 2;
        }
    }
    if (taken.empty()) {
        std::fprintf(stderr, "fill_colormap: the default colormap has no cells to take\n");
        return 1;
    }
    XSync(display, False);
    std::printf("%zu\n", taken.size());
    std::fflush(stdout);

    int signal_number = 0;
    sigwait(&stop, &signal_number);
    XFreeColors(display, colormap, taken.data(), static_cast<int>(taken.size()), 0);
    XSync(display, False);
    return 0;
}
