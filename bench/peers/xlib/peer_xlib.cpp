// The floor: the same window with bare Xlib and a server-side core font, no toolkit at all.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "peer_common.h"

namespace {

// Kept to the left and right of the box's text; the vertical gaps are written out in open_box().
constexpr int kBoxMargin = 20;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The atoms the two windows use, interned with one round trip.
enum AtomName { kDeleteWindow, kNetWmName, kUtf8String, kWindowType, kWindowTypeDialog, kState, kStateModal, kAtomCount };
// In the order of AtomName, whose values index both this array and the interned atoms. A name
// added to one must go to the same place in the other.
constexpr std::array<const char*, kAtomCount> kAtomNames{"WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING",
                                                         "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",
                                                         "_NET_WM_STATE", "_NET_WM_STATE_MODAL"};

std::array<Atom, kAtomCount> intern_atoms(Display* dpy) {
    std::array<Atom, kAtomCount> atoms{};
    // Xlib's prototype predates const; it only reads the names.
    XInternAtoms(dpy, const_cast<char**>(kAtomNames.data()), kAtomCount, False, atoms.data());
    return atoms;
}

// Runs the main window and at most one message box from a single event loop. It borrows the
// display, which must outlive it, but takes over the font and frees it.
class Peer {
public:
    Peer(Display* dpy, XFontStruct* font, const char* caption)
        : m_dpy(dpy),
          m_font(font),
          m_caption(caption),
          m_black(BlackPixel(dpy, DefaultScreen(dpy))),
          m_white(WhitePixel(dpy, DefaultScreen(dpy))),
          m_atoms(intern_atoms(dpy)) {
        const peer::Placement p = peer::placement();
        m_width = p.client_width;
        m_height = p.client_height;
        // Needs the colours and atoms, which the initialisers have set by now. The graphics
        // context comes after it because it is created against a window, and mapping comes last so
        // the manager finds the title and hints in place.
        m_main = create_top_level(p.x, p.y, m_width, m_height, peer::kTitle);
        XGCValues values{};
        values.font = font->fid;
        m_gc = XCreateGC(dpy, m_main, GCFont, &values);
        XMapWindow(dpy, m_main);
    }
    ~Peer() {
        XFreeGC(m_dpy, m_gc);
        XFreeFont(m_dpy, m_font);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void run() {
        for (;;) {
            XEvent event;
            XNextEvent(m_dpy, &event);
            // Events are routed by window. Those still arriving for a box already closed match
            // neither test and are dropped.
            if (event.xany.window == m_main && !handle_main(event)) return;
            if (m_box && event.xany.window == m_box) handle_box(event);
        }
    }

private:
    Window create_top_level(int x, int y, int width, int height, const char* title) {
        const Window w = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), x, y, static_cast<unsigned>(width),
                                             static_cast<unsigned>(height), 0, m_black, m_white);
        // StructureNotifyMask brings the ConfigureNotify events that keep m_width and m_height
        // current.
        XSelectInput(m_dpy, w, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
        XStoreName(m_dpy, w, title);
        // Stored as UTF-8 next to the plain WM_NAME above; the length leaves out the terminating
        // zero.
        XChangeProperty(m_dpy, w, m_atoms[kNetWmName], m_atoms[kUtf8String], 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
        // With this the manager sends a ClientMessage when the user closes the window. Without it,
        // it would typically cut the connection.
        XSetWMProtocols(m_dpy, w, &m_atoms[kDeleteWindow], 1);
        XSizeHints hints{};
        // USPosition marks the place as the user's choice, which asks the manager to keep it
        // rather than pick its own.
        hints.flags = USPosition | USSize | PWinGravity;
        hints.x = x;
        hints.y = y;
        hints.width = width;
        hints.height = height;
        hints.win_gravity = NorthWestGravity;  // x, y is where the frame goes
        XSetWMNormalHints(m_dpy, w, &hints);
        return w;
    }

    int text_width(std::string_view text) const { return XTextWidth(m_font, text.data(), static_cast<int>(text.size())); }
    int line_height() const { return m_font->ascent + m_font->descent; }

    void draw_text(Window w, int x, int top, std::string_view text) {
        // XDrawString() takes the baseline, while callers pass the top: with an ascent of 11, top
        // 30 draws at 41.
        XDrawString(m_dpy, w, m_gc, x, top + m_font->ascent, text.data(), static_cast<int>(text.size()));
    }

    // The server has cleared the exposed part to white already.
    void draw_main() {
        // A new graphics context has foreground 0, which need not be black on every visual.
        XSetForeground(m_dpy, m_gc, m_black);
        draw_text(m_main, (m_width - text_width(peer::kGreeting)) / 2, (m_height - line_height()) / 2, peer::kGreeting);
        draw_text(m_main, peer::kBannerX, peer::kBannerTop, peer::kBanner);
        XDrawLine(m_dpy, m_main, m_gc, peer::kRuleFirst, peer::kRuleY, peer::kRuleLast, peer::kRuleY);
    }

    // False when the program should end.
    bool handle_main(const XEvent& event) {
        switch (event.type) {
            case Expose:
                // A nonzero count means more exposures follow, so drawing waits for the last one
                // and then covers the whole window.
                if (event.xexpose.count == 0) draw_main();
                return true;
            case ConfigureNotify:
                m_width = event.xconfigure.width;
                m_height = event.xconfigure.height;
                return true;
            case ButtonPress:
                // Clicks on the main window are ignored while a box is open, so modality does not
                // depend on the manager.
                if (event.xbutton.button == Button1 && !m_box) open_box();
                return true;
            case ClientMessage:
                // False, which ends run(), only for a close request with no box open. While one is
                // open the request is ignored.
                return static_cast<Atom>(event.xclient.data.l[0]) != m_atoms[kDeleteWindow] || m_box;
            default: return true;
        }
    }

    // A dialog of the main window, centred on it, with the text and an OK button.
    void open_box() {
        m_box_width = text_width(peer::kBoxText) + 2 * kBoxMargin;
        // Gap, text, gap, button, gap from top to bottom: a line height of 13 gives 16 + 13 + 16 +
        // 23 + 12 = 80. draw_box() and button() repeat the 16 and the 12, so they have to change
        // together.
        m_box_height = 16 + line_height() + 16 + kButtonHeight + 12;
        int x = 0;
        int y = 0;
        Window child = None;
        // The main window may sit inside a frame and may have been moved, so its origin is asked
        // for in root coordinates. With the origin at 100, a main width of 400 and a box width of
        // 190, the box goes to x = 205.
        XTranslateCoordinates(m_dpy, m_main, DefaultRootWindow(m_dpy), 0, 0, &x, &y, &child);
        m_box = create_top_level(x + (m_width - m_box_width) / 2, y + (m_height - m_box_height) / 2, m_box_width,
                                 m_box_height, m_caption);
        // The hints and properties from here on are set before the box is mapped, as managers read
        // them when they first handle a window.
        XSetTransientForHint(m_dpy, m_box, m_main);
        set_atom(m_box, m_atoms[kWindowType], m_atoms[kWindowTypeDialog]);
        set_atom(m_box, m_atoms[kState], m_atoms[kStateModal]);
        XSizeHints hints{};
        hints.flags = PMinSize | PMaxSize;
        // Equal minimum and maximum sizes tell the manager that the box cannot be resized.
        hints.min_width = hints.max_width = m_box_width;
        hints.min_height = hints.max_height = m_box_height;
        XSetWMNormalHints(m_dpy, m_box, &hints);
        XMapWindow(m_dpy, m_box);
    }

    void set_atom(Window w, Atom property, Atom value) {
        // Xlib expects 32-bit items as longs, and an Atom is an unsigned long, so its address can
        // be passed directly.
        XChangeProperty(m_dpy, w, property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    }

    // In box coordinates, and used for both drawing and hit testing so the two agree. A box of 190
    // by 80 puts it at 57,45.
    XRectangle button() const {
        return {static_cast<short>((m_box_width - kButtonWidth) / 2), static_cast<short>(m_box_height - 12 - kButtonHeight),
                kButtonWidth, kButtonHeight};
    }

    void draw_box() {
        XSetForeground(m_dpy, m_gc, m_black);
        draw_text(m_box, kBoxMargin, 16, peer::kBoxText);
        const XRectangle b = button();
        // XDrawRectangle() covers one pixel more than the width and height it is given, hence the
        // - 1.
        XDrawRectangle(m_dpy, m_box, m_gc, b.x, b.y, b.width - 1, b.height - 1);
        draw_text(m_box, b.x + (b.width - text_width("OK")) / 2, b.y + (b.height - line_height()) / 2, "OK");
    }

    void handle_box(XEvent& event) {
        switch (event.type) {
            case Expose:
                if (event.xexpose.count == 0) draw_box();
                return;
            case ButtonPress: {
                const XRectangle b = button();
                const int x = event.xbutton.x;
                const int y = event.xbutton.y;
                // The right and bottom edges are excluded, matching the drawn outline: with x = 57
                // and width 75, columns 57 to 131 count.
                if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) close_box();
                return;
            }
            case KeyPress: {
                // Index 0 is the key without modifiers, so Shift makes no difference.
                const KeySym key = XLookupKeysym(&event.xkey, 0);
                if (key == XK_Return || key == XK_Escape || key == XK_space) close_box();
                return;
            }
            case ClientMessage:
                if (static_cast<Atom>(event.xclient.data.l[0]) == m_atoms[kDeleteWindow]) close_box();
                return;
            default: return;
        }
    }

    void close_box() {
        XDestroyWindow(m_dpy, m_box);
        // Lets the main window react to clicks and close requests again. The next click builds a
        // new box.
        m_box = None;
    }

    Display* m_dpy;
    XFontStruct* m_font;
    const char* m_caption;
    unsigned long m_black;
    unsigned long m_white;
    std::array<Atom, kAtomCount> m_atoms;
    Window m_main = None;
    GC m_gc = nullptr;
    int m_width = 0;
    int m_height = 0;
    // None while no box is open; the event handlers test it as a flag.
    Window m_box = None;
    int m_box_width = 0;
    int m_box_height = 0;
};

}  // namespace

int main(int, char** argv) {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "cannot open display '%s'\n", XDisplayName(nullptr));
        return 1;
    }
    XFontStruct* font = XLoadQueryFont(display.get(), "fixed");
    if (!font) {
        std::fprintf(stderr, "no core font 'fixed' on this server\n");
        return 1;
    }
    // Declared after the display, so it is destroyed first and frees its resources while the
    // connection is still open.
    Peer peer(display.get(), font, peer::executable_name(argv[0]));
    peer.run();
    return 0;
}
