#include "winsys/x11/window_hints.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <vector>

#include "graphics/codepage.h"
#include "winsys/x11/owners.h"
#include "winsys/x11/properties.h"

namespace winsys::x11 {
namespace {

// Motif's hints: which functions the manager offers, and which decorations its frame has.
constexpr unsigned long kMwmHintsFunctions = 1;
constexpr unsigned long kMwmHintsDecorations = 2;
constexpr unsigned long kMwmFuncResize = 2;
constexpr unsigned long kMwmFuncMove = 4;
constexpr unsigned long kMwmFuncMinimize = 8;
constexpr unsigned long kMwmFuncMaximize = 16;
constexpr unsigned long kMwmFuncClose = 32;
constexpr unsigned long kMwmDecorBorder = 2;
constexpr unsigned long kMwmDecorResizeHandle = 4;
constexpr unsigned long kMwmDecorTitle = 8;
constexpr unsigned long kMwmDecorMenu = 16;
constexpr unsigned long kMwmDecorMinimize = 32;
constexpr unsigned long kMwmDecorMaximize = 64;

std::string capitalised(std::string_view name) {
    std::string text(name);
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The arguments separated and ended by NULs, which is also the layout of WM_COMMAND. Plain reads:
// file streams would bring the locale machinery into the program for this one file.
std::string read_command_line() {
    const FileDescriptor file(open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
    std::string text;
    std::array<char, 4096> buffer;
    for (ssize_t n = 0; file.get() >= 0 && (n = read(file.get(), buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return text;
}

std::string host_name() {
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

}  // namespace

WindowHints::WindowHints(const Connection& connection)
    : m_connection(connection), m_dpy(connection.display()), m_host(host_name()), m_command(read_command_line()) {}

void WindowHints::set_class(Window w, std::string_view app_name) const {
    std::string wm_class(app_name);
    wm_class.push_back('\0');
    wm_class += capitalised(app_name);
    wm_class.push_back('\0');
    write_bytes(m_dpy, w, XA_WM_CLASS, XA_STRING, wm_class);
}

void WindowHints::set_identity(Window w, Window leader) const {
    write_bytes(m_dpy, w, XA_WM_CLIENT_MACHINE, XA_STRING, m_host);
    const std::array<unsigned long, 1> pid{static_cast<unsigned long>(getpid())};
    write_longs(m_dpy, w, m_connection[AtomName::NetWmPid], XA_CARDINAL, pid);
    if (w != leader || m_command.empty()) return;
    write_bytes(m_dpy, w, XA_WM_COMMAND, XA_STRING, m_command);
}

void WindowHints::set_title(Window w, std::string_view cp1252) const {
    const std::string utf8 = gfx::cp1252_to_utf8(cp1252);
    const std::string latin1 = gfx::cp1252_to_latin1(cp1252);  // WM_NAME is Latin-1
    const Atom utf8_string = m_connection[AtomName::Utf8String];
    write_bytes(m_dpy, w, m_connection[AtomName::NetWmName], utf8_string, utf8);
    write_bytes(m_dpy, w, m_connection[AtomName::NetWmIconName], utf8_string, utf8);
    write_bytes(m_dpy, w, XA_WM_NAME, XA_STRING, latin1);
    write_bytes(m_dpy, w, XA_WM_ICON_NAME, XA_STRING, latin1);
}

void WindowHints::set_role(Window w, const NativeWindowDescription& description) const {
    const std::array<unsigned long, 2> protocols{m_connection[AtomName::WmDeleteWindow], m_connection[AtomName::NetWmPing]};
    write_longs(m_dpy, w, m_connection[AtomName::WmProtocols], XA_ATOM, protocols);
    const bool dialog = description.role == WindowRole::Dialog;
    const std::array<unsigned long, 1> type{
        m_connection[dialog ? AtomName::NetWmWindowTypeDialog : AtomName::NetWmWindowTypeNormal]};
    write_longs(m_dpy, w, m_connection[AtomName::NetWmWindowType], XA_ATOM, type);
    if (description.owner) {
        XSetTransientForHint(m_dpy, w, static_cast<Window>(description.owner));
    } else {
        XDeleteProperty(m_dpy, w, XA_WM_TRANSIENT_FOR);  // an owner it was described with before
    }
    set_allowed_functions(w, description);
}

// What the manager may offer, as functions and as frame decorations: a dialog only moves and
// closes; a top-level window adds a sizing border, a minimize box and a maximize box as its
// style has them. Managers take what they like of this: openbox 3.6 honours only the move and
// resize functions and keeps its minimize and maximize buttons on every titled frame.
// A window that may do everything goes without the hints, which then mean the same: a manager
// that reads them all works longer before it frames the window, or says how it will.
void WindowHints::set_allowed_functions(Window w, const NativeWindowDescription& description) const {
    const bool dialog = description.role == WindowRole::Dialog;
    const bool resizable = description.resizable && !dialog;
    const bool minimizable = description.minimize_box && !dialog;
    const bool maximizable = description.maximize_box && !dialog;
    if (resizable && minimizable && maximizable) return;
    const auto only_if = [](bool wanted, unsigned long bit) { return wanted ? bit : 0UL; };
    const unsigned long functions = kMwmFuncMove | kMwmFuncClose | only_if(resizable, kMwmFuncResize) |
                                    only_if(minimizable, kMwmFuncMinimize) |
                                    only_if(maximizable, kMwmFuncMaximize);
    const unsigned long decorations = kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu |
                                      only_if(resizable, kMwmDecorResizeHandle) |
                                      only_if(minimizable, kMwmDecorMinimize) |
                                      only_if(maximizable, kMwmDecorMaximize);
    const std::array<unsigned long, 5> hints{kMwmHintsFunctions | kMwmHintsDecorations, functions, decorations,
                                             0, 0};
    write_longs(m_dpy, w, m_connection[AtomName::MotifWmHints], m_connection[AtomName::MotifWmHints], hints);
}

void WindowHints::set_client_leader(Window w, Window leader) const {
    const std::array<unsigned long, 1> client_leader{leader};
    write_longs(m_dpy, w, m_connection[AtomName::WmClientLeader], XA_WINDOW, client_leader);
}

void WindowHints::set_wm_hints(Window w, Window group_leader, int initial_state) const {
    XWMHints hints{};
    hints.flags = InputHint | StateHint | WindowGroupHint;
    hints.input = True;
    hints.initial_state = initial_state;
    hints.window_group = group_leader;
    XSetWMHints(m_dpy, w, &hints);
}

void WindowHints::set_net_wm_state(Window w, bool box, bool maximized) const {
    std::vector<unsigned long> states;
    if (box) {
        states.push_back(m_connection[AtomName::NetWmStateModal]);
        states.push_back(m_connection[AtomName::NetWmStateSkipTaskbar]);
        states.push_back(m_connection[AtomName::NetWmStateSkipPager]);
    }
    if (maximized) {
        states.push_back(m_connection[AtomName::NetWmStateMaximizedVert]);
        states.push_back(m_connection[AtomName::NetWmStateMaximizedHorz]);
    }
    write_longs(m_dpy, w, m_connection[AtomName::NetWmState], XA_ATOM, states);
}

void WindowHints::set_user_time(Window w, Time time) const {
    const std::array<unsigned long, 1> items{time};
    write_longs(m_dpy, w, m_connection[AtomName::NetWmUserTime], XA_CARDINAL, items);
}

void WindowHints::set_normal_hints(Window w, gfx::Point outer_corner, gfx::Size native, bool resizable) const {
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PWinGravity;
    hints.x = outer_corner.x;
    hints.y = outer_corner.y;
    hints.width = native.width;
    hints.height = native.height;
    hints.win_gravity = NorthWestGravity;  // the position is the frame's top-left corner
    if (!resizable) {
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = native.width;
        hints.min_height = hints.max_height = native.height;
    }
    XSetWMNormalHints(m_dpy, w, &hints);
}

}  // namespace winsys::x11
