// The harness's view of the X server: the managed windows, their titles and placement, and the
// pixels the screen shows.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// `r` moved by the origin of `by`.
inline Rect offset(Rect r, const Rect& by) {
    r.x += by.x;
    r.y += by.y;
    return r;
}

struct Extents {
    long left = 0;
    long right = 0;
    long top = 0;
    long bottom = 0;
};

// Pixels read back from the screen, as 0xRRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;

    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

struct RootNews {
    std::vector<Window> framed;  // reparented from the root: clients the manager has framed
    std::vector<Window> mapped;  // mapped on the root: frames, and clients without a manager
};

class XScreen {
public:
    // Empty when the display cannot be opened.
    static std::optional<XScreen> open();

    XScreen(XScreen&&) noexcept = default;
    XScreen& operator=(XScreen&&) noexcept = default;
    ~XScreen() = default;

    // Whether a window manager has announced itself on the root window.
    bool has_window_manager();
    // The frame the window manager puts around an ordinary window, asked with a probe window.
    std::optional<Extents> probe_frame_extents();

    // A viewable managed window with this title (_NET_WM_NAME, else WM_NAME). Several round trips.
    std::optional<Window> find_viewable(const std::string& title);
    // What the root has reported since the last call: no round trip.
    RootNews root_news();
    // Waits until the root has reported something, or for at most `longest`.
    void wait_for_news(std::chrono::microseconds longest);
    std::string title(Window window);  // _NET_WM_NAME, else WM_NAME
    bool is_viewable(Window window);
    // Whether any managed window, viewable or not, has this title.
    bool lists(const std::string& title);

    // The window's area in root coordinates.
    std::optional<Rect> root_rect(Window window);
    std::optional<Extents> frame_extents(Window window);

    // The pixels of a rectangle of the screen, clipped to it.
    std::optional<Image> capture(Rect area);

    // For requests of the harness's own, such as a configure request for a client's window.
    Display* display() const { return m_display.get(); }

    void move_pointer(int x, int y);
    void press_left();
    void release_left();

private:
    struct DisplayCloser {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };

    explicit XScreen(Display* display);

    std::vector<Window> managed_windows();
    // Moves what the root has reported into m_news; whether there was anything.
    bool take_news();
    std::vector<unsigned char> property(Window window, Atom name, long max_bytes);

    // Where one colour channel of the visual lies in a pixel.
    struct Channel {
        unsigned long mask = 0;
        int shift = 0;
        unsigned long max = 1;
        static Channel of(unsigned long mask);
        std::uint32_t byte(unsigned long pixel) const { return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / max); }
    };

    std::unique_ptr<Display, DisplayCloser> m_display;
    Window m_root = None;
    Channel m_red;
    Channel m_green;
    Channel m_blue;
    RootNews m_news;
    Atom m_client_list = None;
    Atom m_net_wm_name = None;
    Atom m_frame_extents = None;
    Atom m_request_frame_extents = None;
    Atom m_supporting_wm_check = None;
};

}  // namespace bench
