// Takes vexmor's start-up apart: repeats its steps in the order it takes them, with the same
// libraries, and times each one in a fresh process. Needs $DISPLAY with a window manager.
//
//   startup_probe [--runs N]     prints the median of each step over N fresh processes
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/ipc.h>
#include <sys/select.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kStartVariable = "STARTUP_PROBE_EXEC_NS";

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Prints "step milliseconds" lines, each step timed from the end of the one before.
class Steps {
public:
    explicit Steps(long long start_ns) : m_last_ns(start_ns) {}
    void done(const char* step) {
        const long long now = monotonic_ns();
        std::printf("%s %.3f\n", step, static_cast<double>(now - m_last_ns) / 1e6);
        m_last_ns = now;
    }

private:
    long long m_last_ns;
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Runs a clean-up when the scope ends.
template <typename Release>
class Deferred {
public:
    explicit Deferred(Release release) : m_release(std::move(release)) {}
    ~Deferred() { m_release(); }
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;

private:
    Release m_release;
};

bool wait_for_event(Display* dpy, Window w, int type, Atom property = None) {
    for (const auto deadline = Clock::now() + 2s; Clock::now() < deadline;) {
        XEvent event;
        if (XCheckTypedWindowEvent(dpy, w, type, &event)) {
            if (type != PropertyNotify || event.xproperty.atom == property) return true;
            continue;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        timeval tick{0, 1000};
        select(ConnectionNumber(dpy) + 1, &fds, nullptr, nullptr, &tick);
    }
    return false;
}

std::string match_font_file() {
    const std::unique_ptr<FcConfig, void (*)(FcConfig*)> owned_config(FcInitLoadConfigAndFonts(), FcConfigDestroy);
    const std::unique_ptr<FcPattern, void (*)(FcPattern*)> owned_pattern(FcPatternCreate(), FcPatternDestroy);
    FcConfig* config = owned_config.get();
    FcPattern* pattern = owned_pattern.get();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcPattern, void (*)(FcPattern*)> match(FcFontMatch(config, pattern, &result), FcPatternDestroy);
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return {};
    return reinterpret_cast<char*>(file);
}

void render_glyphs(FT_Face face, int count) {
    for (int c = 0; c < count; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_TARGET_MONO) == 0) {
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
        }
    }
}

// One start-up, step by step, timed from the parent's exec.
int probe(long long exec_ns) {
    Steps steps(exec_ns);
    steps.done("fork, exec, dynamic loading and static initialisation");

    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return 1;
    Display* dpy = display.get();
    const Window root = DefaultRootWindow(dpy);
    steps.done("XOpenDisplay");

    std::array<const char*, 22> names{"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "UTF8_STRING", "_NET_WM_NAME",
                                      "_NET_WM_ICON_NAME", "_NET_WM_PID", "_NET_WM_PING", "_NET_WM_STATE",
                                      "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                      "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MODAL", "_NET_WM_WINDOW_TYPE",
                                      "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_FRAME_EXTENTS",
                                      "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED",
                                      "_NET_ACTIVE_WINDOW", "_MOTIF_WM_HINTS"};
    std::array<Atom, names.size()> atoms{};
    XInternAtoms(dpy, const_cast<char**>(names.data()), static_cast<int>(names.size()), False, atoms.data());
    steps.done("XInternAtoms (one round trip)");

    const Cursor arrow = XCreateFontCursor(dpy, XC_left_ptr);
    const Deferred free_arrow([&] { XFreeCursor(dpy, arrow); });
    steps.done("XCreateFontCursor(left_ptr): loads libXcursor, reads the cursor theme");

    const bool shm = XShmQueryExtension(dpy);
    steps.done("XShmQueryExtension");

    const std::string path = match_font_file();
    if (path.empty()) return 1;
    steps.done("fontconfig: FcInitLoadConfigAndFonts and FcFontMatch");

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return 1;
    const Deferred free_library([&] { FT_Done_FreeType(library); });
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) return 1;
    const Deferred free_face([&] { FT_Done_Face(face); });
    FT_Set_Pixel_Sizes(face, 0, 13);
    steps.done("FreeType: open the face and size it");
    render_glyphs(face, 256);
    steps.done("FreeType: render 256 glyphs in monochrome");

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.bit_gravity = ForgetGravity;
    attributes.event_mask = ExposureMask | StructureNotifyMask | PropertyChangeMask;
    attributes.cursor = arrow;
    const Window w = XCreateWindow(dpy, root, 100, 100, 960, 768, 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixmap | CWBitGravity | CWEventMask | CWCursor, &attributes);
    const Deferred destroy_window([&] { XDestroyWindow(dpy, w); });
    XStoreName(dpy, w, "Vexmor - Basic MFC Window");
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = w;
    request.xclient.message_type = atoms[17];
    request.xclient.format = 32;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(dpy);
    const bool answered = wait_for_event(dpy, w, PropertyNotify, atoms[16]);
    steps.done(answered ? "create the window, ask for the frame extents, get the answer"
                        : "create the window, ask for the frame extents: no answer");

    std::vector<std::uint32_t> default_surface(958u * 743u, 0);
    std::vector<std::uint32_t> surface(398u * 275u, 0xFFFFFFu);
    steps.done("allocate and fill a surface of the default size, and one of the real size");

    XSizeHints hints{};
    hints.flags = USPosition | USSize | PWinGravity;
    hints.x = 100;
    hints.y = 100;
    hints.width = 398;
    hints.height = 275;
    hints.win_gravity = NorthWestGravity;
    XSetWMNormalHints(dpy, w, &hints);
    XMoveResizeWindow(dpy, w, 100, 100, 398, 275);
    XMapWindow(dpy, w);
    XFlush(dpy);
    if (!wait_for_event(dpy, w, Expose)) return 1;
    steps.done("map, until the first Expose (the window manager frames the window)");

    const GC gc = XCreateGC(dpy, w, 0, nullptr);
    const Deferred free_gc([&] { XFreeGC(dpy, gc); });
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    if (shm) {
        XShmSegmentInfo info{};
        XImage* image = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &info, 398, 275);
        info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * 275, IPC_CREAT | 0600);
        info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
        XShmAttach(dpy, &info);
        shmctl(info.shmid, IPC_RMID, nullptr);
        std::memcpy(image->data, surface.data(), surface.size() * 4);
        XShmPutImage(dpy, w, gc, image, 0, 0, 0, 0, 398, 275, False);
        XSync(dpy, False);
        XShmDetach(dpy, &info);
        XDestroyImage(image);
        shmdt(info.shmaddr);
    }
    steps.done("present with MIT-SHM (segment set-up, put, sync)");

    XImage image{};
    image.width = 398;
    image.height = 275;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(surface.data());
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bytes_per_line = 398 * 4;
    image.bits_per_pixel = 32;
    image.red_mask = visual->red_mask;
    image.green_mask = visual->green_mask;
    image.blue_mask = visual->blue_mask;
    if (XInitImage(&image)) {
        XPutImage(dpy, w, gc, &image, 0, 0, 0, 0, 398, 275);
        XSync(dpy, False);
    }
    steps.done("for comparison: present again with a plain XPutImage (put, sync)");
    return 0;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Runs the probe in fresh processes and prints the median of each step.
int summarise(const char* self, int runs) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> times;
    for (int run = 0; run < runs; ++run) {
        int out[2];
        if (pipe(out) != 0) return 1;
        const long long start = monotonic_ns();
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            setenv(std::string(kStartVariable).c_str(), std::to_string(start).c_str(), 1);
            execl(self, self, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            const std::size_t space = line.rfind(' ');
            if (space == std::string::npos) continue;
            const std::string step = line.substr(0, space);
            if (!times.contains(step)) order.push_back(step);
            times[step].push_back(std::atof(line.c_str() + space + 1));
        }
    }
    double total = 0;
    std::cout << "| step | median ms |\n|---|---:|\n";
    for (const std::string& step : order) {
        const double m = median(times[step]);
        if (!step.starts_with("for comparison")) total += m;
        std::cout << "| " << step << " | " << std::fixed << std::setprecision(2) << m << " |\n";
    }
    std::cout << "| sum of the medians of the steps | " << total << " |\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* start = std::getenv(std::string(kStartVariable).c_str())) return probe(std::atoll(start));
    int runs = 15;
    if (argc == 3 && std::string_view(argv[1]) == "--runs") runs = std::max(1, std::atoi(argv[2]));
    return summarise("/proc/self/exe", runs);
}
