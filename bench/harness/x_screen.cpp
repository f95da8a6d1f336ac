/*
 * Queries and drives an X server over a single Xlib connection, which the window lookups, the
 * event queue and the screen reads share. Opening it works out the visual's channels, interns the
 * atoms and selects root events, and take_news() later sorts those events from Xlib's queue into
 * m_news for root_news() to hand out. Window lookups go from the root's client list through
 * property() to titles and map state. A failed request shows up as an empty or false result. Run
 * probe_frame_extents() before watching for news, as it empties the event queue.
 */
#include "x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// Windows come and go while the harness looks at them; a request about a window that has just
// gone fails, and its caller sees the failure in the result.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// Expects the layout property() returns for 32-bit items, one long each. Trailing bytes too few
// for a long are dropped, so 20 bytes with 8-byte longs give 2 items.
std::vector<long> as_longs(const std::vector<unsigned char>& bytes) {
    std::vector<long> items(bytes.size() / sizeof(long));
    std::memcpy(items.data(), bytes.data(), items.size() * sizeof(long));
    return items;
}

// Pixels of 32 bits in this host's byte order, 0xXXRRGGBB: what a 24-bit server sends as a rule.
bool is_rgb32(const XImage& image) {
    constexpr int host_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    return image.bits_per_pixel == 32 && image.byte_order == host_order && image.red_mask == 0xFF0000 &&
           image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

}  // namespace

// A mask of 0xF800 gives shift 11 and max 31, so byte() stretches 0..31 to 0..255. A zero mask
// keeps max at 1, so byte() returns 0 rather than dividing by zero.
XScreen::Channel XScreen::Channel::of(unsigned long mask) {
    Channel channel;
    channel.mask = mask;
    channel.shift = mask ? std::countr_zero(mask) : 0;
    channel.max = mask ? mask >> channel.shift : 1;
    return channel;
}

std::optional<XScreen> XScreen::open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    return XScreen(display);
}

XScreen::XScreen(Display* display) : m_display(display), m_root(DefaultRootWindow(display)) {
    // Xlib's default handler ends the process on a request error. The handler is process-wide, not
    // tied to this display.
    XSetErrorHandler(ignore_error);
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    m_red = Channel::of(visual->red_mask);
    m_green = Channel::of(visual->green_mask);
    m_blue = Channel::of(visual->blue_mask);
    // False creates a name the server does not know yet, so the atoms are usable even before a
    // window manager has started.
    m_client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    m_net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    m_frame_extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    m_request_frame_extents = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    m_supporting_wm_check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // Makes the server report maps and reparentings of the root's children, the source of
    // everything take_news() collects.
    XSelectInput(display, m_root, SubstructureNotifyMask);
}

std::vector<unsigned char> XScreen::property(Window window, Atom name, long max_bytes) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, rounded up: 1024 bytes ask for 256. For 32-bit items
    // max_bytes counts 4 bytes each, although each comes back as a long, so a limit of 16 yields
    // up to four items. A longer value is cut there.
    const int status = XGetWindowProperty(m_display.get(), window, name, 0, (max_bytes + 3) / 4, False,
                                          AnyPropertyType, &type, &format, &count, &remaining, &data);
    const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (status != Success || !data) return {};
    // Xlib hands 32-bit items over as longs.
    const std::size_t item_size = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    return {data, data + count * item_size};
}

bool XScreen::has_window_manager() {
    const auto check = as_longs(property(m_root, m_supporting_wm_check, 4));
    return !check.empty() && check[0] != None;
}

std::optional<Extents> XScreen::probe_frame_extents() {
    Display* dpy = m_display.get();
    XSetWindowAttributes attributes{};
    // Selected at creation, before the request goes out, so the answer cannot arrive unnoticed.
    attributes.event_mask = PropertyChangeMask;
    const Window probe =
        XCreateWindow(dpy, m_root, 0, 0, 100, 100, 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = m_request_frame_extents;
    request.xclient.format = 32;
    // Goes to the root with the substructure masks, because that is where a window manager
    // listens. The probe is never mapped, so nothing appears on screen.
    XSendEvent(dpy, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(dpy);
    std::optional<Extents> extents;
    // Polls for up to 500 ms, so a manager that never answers costs that long and gives an empty
    // result. Only the probe's property events are taken from the queue, and a value without
    // exactly four items keeps the loop going.
    for (const auto deadline = Clock::now() + 500ms; !extents && Clock::now() < deadline;) {
        XEvent event;
        if (XCheckTypedWindowEvent(dpy, probe, PropertyNotify, &event)) {
            if (event.xproperty.atom == m_frame_extents) extents = frame_extents(probe);
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    XDestroyWindow(dpy, probe);
    // True discards every event still queued, those of the root included, so nothing about the
    // probe reaches take_news().
    XSync(dpy, True);
    return extents;
}

std::vector<Window> XScreen::managed_windows() {
    std::vector<Window> windows;
    // 4096 bytes cover at most 1024 window ids.
    for (const long id : as_longs(property(m_root, m_client_list, 4096))) windows.push_back(static_cast<Window>(id));
    return windows;
}

std::string XScreen::title(Window window) {
    auto name = property(window, m_net_wm_name, 1024);
    if (name.empty()) name = property(window, XA_WM_NAME, 1024);
    return {name.begin(), name.end()};
}

std::optional<Window> XScreen::find_viewable(const std::string& wanted) {
    for (const Window window : managed_windows()) {
        // The map state is asked for only once the title matches, which saves round trips for the
        // other windows.
        if (title(window) == wanted && is_viewable(window)) return window;
    }
    return std::nullopt;
}

bool XScreen::is_viewable(Window window) {
    XWindowAttributes attributes;
    // IsViewable also requires every ancestor to be mapped, so a client inside an unmapped frame
    // does not count.
    return XGetWindowAttributes(m_display.get(), window, &attributes) && attributes.map_state == IsViewable;
}

void XScreen::wait_for_news(std::chrono::microseconds longest) {
    // Events Xlib has already read no longer make the socket readable, so polling first could
    // sleep through them. XPending() in there also flushes requests still buffered.
    if (take_news()) return;
    pollfd readable{ConnectionNumber(m_display.get()), POLLIN, 0};
    // The nanosecond field must stay below one second: 1,500,000 µs become 1 s and 500,000,000 ns.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(longest);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(longest - seconds).count())};
    // Other traffic or a signal also ends the wait, so a caller has to check root_news() rather
    // than assume there is some.
    ppoll(&readable, 1, &timeout, nullptr);
    take_news();
}

RootNews XScreen::root_news() {
    take_news();
    return std::exchange(m_news, {});
}

bool XScreen::take_news() {
    Display* dpy = m_display.get();
    bool any = false;
    // XNextEvent() blocks on an empty queue, hence the XPending() test. Events matching neither
    // branch are dropped.
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        // The new parent tells framing from a manager handing the window back to the root, which
        // is not news.
        if (event.type == ReparentNotify && event.xreparent.event == m_root && event.xreparent.parent != m_root) {
            m_news.framed.push_back(event.xreparent.window);
            any = true;
        } else if (event.type == MapNotify && event.xmap.event == m_root) {
            m_news.mapped.push_back(event.xmap.window);
            any = true;
        }
    }
    return any;
}

bool XScreen::lists(const std::string& wanted) {
    return std::ranges::any_of(managed_windows(), [&](Window window) { return title(window) == wanted; });
}

std::optional<Rect> XScreen::root_rect(Window window) {
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(m_display.get(), window, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
    Window child = None;
    // XGetGeometry() gave a position relative to the parent, usually the frame, so x and y are
    // overwritten here. A client at 5,25 inside a frame at 100,100 comes out at 105,125.
    if (!XTranslateCoordinates(m_display.get(), window, m_root, 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{x, y, static_cast<int>(width), static_cast<int>(height)};
}

std::optional<Extents> XScreen::frame_extents(Window window) {
    const auto items = as_longs(property(window, m_frame_extents, 4 * 4));
    if (items.size() != 4) return std::nullopt;
    return Extents{items[0], items[1], items[2], items[3]};
}

std::optional<Image> XScreen::capture(Rect area) {
    Display* dpy = m_display.get();
    const int screen = DefaultScreen(dpy);
    // XGetImage() fails for an area reaching outside the screen. With x = -10 and width 50, left
    // is 0 and right is 40, so the image is 40 wide and its column 0 is screen column 0, not
    // area.x.
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, DisplayWidth(dpy, screen));
    const int bottom = std::min(area.y + area.height, DisplayHeight(dpy, screen));
    if (right <= left || bottom <= top) return std::nullopt;
    const std::unique_ptr<XImage, ImageDestroyer> pixels(XGetImage(dpy, m_root, left, top, static_cast<unsigned>(right - left),
                                                                   static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap));
    if (!pixels) return std::nullopt;
    Image image{right - left, bottom - top, {}};
    image.rgb.reserve(static_cast<std::size_t>(image.width) * image.height);
    if (is_rgb32(*pixels)) {
        // Taken as they are: XGetPixel took half a millisecond over a box, which the time to
        // see it would include.
        for (int y = 0; y < image.height; ++y) {
            // Rows may be padded, so each starts at a multiple of bytes_per_line rather than of
            // the width.
            const auto* row = pixels->data + static_cast<std::ptrdiff_t>(y) * pixels->bytes_per_line;
            for (int x = 0; x < image.width; ++x) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
                image.rgb.push_back(pixel & 0xFFFFFF);
            }
        }
        return image;
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(pixels.get(), x, y);
            // For other layouts each channel is scaled to 8 bits: in a 5-6-5 visual, pixel 0xF800
            // becomes 0xFF0000.
            image.rgb.push_back(m_red.byte(pixel) << 16 | m_green.byte(pixel) << 8 | m_blue.byte(pixel));
        }
    }
    return image;
}

void XScreen::move_pointer(int x, int y) {
    XTestFakeMotionEvent(m_display.get(), -1, x, y, CurrentTime);
    // Waits until the server has handled the motion, so a press that follows lands at the new
    // position. False keeps queued events for take_news().
    XSync(m_display.get(), False);
}

void XScreen::press_left() {
    XTestFakeButtonEvent(m_display.get(), Button1, True, CurrentTime);
    // Sent without waiting for the server, so a caller timing the reaction does not spend a round
    // trip here first.
    XFlush(m_display.get());
}

void XScreen::release_left() {
    XTestFakeButtonEvent(m_display.get(), Button1, False, CurrentTime);
    XSync(m_display.get(), False);
}

}  // namespace bench
