#include "winsys/x11/clipboard.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

#include "graphics/codepage.h"
#include "winsys/x11/error_handlers.h"
#include "winsys/x11/parse.h"
#include "winsys/x11/properties.h"

namespace winsys::x11 {
namespace {

// In the order of Clipboard::Name.
constexpr std::array<const char*, 8> kNames{"CLIPBOARD", "TARGETS",   "MULTIPLE",          "TIMESTAMP",
                                            "TEXT",      "ATOM_PAIR", "CLIPBOARD_MANAGER", "SAVE_TARGETS"};

// The most that one request can carry, less its header: text beyond it would need the incremental
// transfers (INCR) that a box's text never does.
std::size_t max_property_bytes(Display* display) {
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) units = XMaxRequestSize(display);
    return static_cast<std::size_t>(units) * 4 - 64;
}

}  // namespace

Clipboard::Clipboard(const Connection& connection) : m_connection(connection) {
    static_assert(kNames.size() == static_cast<std::size_t>(Name::Count));
}

void Clipboard::set_text(std::string_view cp1252) {
    if (!m_window.get()) {
        XSetWindowAttributes attributes{};
        m_window = WindowOwner(dpy(), XCreateWindow(dpy(), m_connection.root(), -1, -1, 1, 1, 0, 0, InputOnly,
                                                    CopyFromParent, 0, &attributes));
        std::array<char*, kNames.size()> names{};
        // Xlib's prototype predates const; it only reads the names.
        std::ranges::transform(kNames, names.begin(), [](const char* name) { return const_cast<char*>(name); });
        XInternAtoms(dpy(), names.data(), static_cast<int>(names.size()), False, m_atoms.data());
    }
    m_utf8 = gfx::cp1252_to_utf8(cp1252);
    m_latin1 = gfx::cp1252_to_latin1(cp1252);
    m_latin1_is_exact = std::ranges::all_of(
        cp1252, [](char c) { return gfx::cp1252_to_unicode(static_cast<unsigned char>(c)) <= 0xFF; });
    // ICCCM: the time of the event that asks for the selection, never CurrentTime where there is
    // one; the server may refuse the selection, which only asking it again tells.
    m_since = m_connection.last_input_time();
    XSetSelectionOwner(dpy(), atom(Name::Clipboard), m_window.get(), m_since);
    m_owned = XGetSelectionOwner(dpy(), atom(Name::Clipboard)) == m_window.get();
}

bool Clipboard::handle(const XEvent& event) {
    if (!m_window.get() || event.xany.window != m_window.get()) return false;
    if (event.type == SelectionRequest) answer(event.xselectionrequest);
    if (event.type == SelectionClear && event.xselectionclear.selection == atom(Name::Clipboard)) {
        m_owned = false;
        m_utf8.clear();
        m_latin1.clear();
    }
    return true;
}

void Clipboard::answer(const XSelectionRequestEvent& request) {
    // A requestor that names no property is of the time before ICCCM, and wants the target's name.
    const Atom property = request.property == None ? request.target : request.property;
    const bool in_time = request_in_time(request.time, m_since);
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = dpy();
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // The requestor may have gone already; that is its own affair, and not worth a line on stderr.
    ErrorTrap trap(dpy());
    const bool ours = m_owned && request.selection == atom(Name::Clipboard) && in_time;
    if (ours && request.target == atom(Name::Multiple)) {
        reply.property = request.property != None && convert_multiple(request.requestor, request.property)
                             ? request.property
                             : None;
    } else {
        reply.property = ours && convert(request.requestor, request.target, property) ? property : None;
    }
    XEvent event{};
    event.xselection = reply;
    XSendEvent(dpy(), request.requestor, False, NoEventMask, &event);
    XFlush(dpy());
}

bool Clipboard::convert(Window requestor, Atom target, Atom property) {
    const Atom utf8 = m_connection[AtomName::Utf8String];
    if (target == atom(Name::Targets)) {
        const std::array<unsigned long, 6> targets{atom(Name::Targets), atom(Name::Multiple), atom(Name::Timestamp),
                                                   utf8, XA_STRING, atom(Name::Text)};
        write_longs(dpy(), requestor, property, XA_ATOM, targets);
        return true;
    }
    if (target == atom(Name::Timestamp)) {
        const std::array<unsigned long, 1> since{m_since};
        write_longs(dpy(), requestor, property, XA_INTEGER, since);
        return true;
    }
    if (target == utf8) return write_text(requestor, property, utf8, m_utf8);
    if (target == XA_STRING) return write_text(requestor, property, XA_STRING, m_latin1);
    // TEXT leaves the encoding to the owner, and the property's type names it.
    if (target == atom(Name::Text)) {
        return m_latin1_is_exact ? write_text(requestor, property, XA_STRING, m_latin1)
                                 : write_text(requestor, property, utf8, m_utf8);
    }
    return false;
}

// MULTIPLE names pairs of a target and a property on the requestor; a target that cannot be
// converted has its property replaced by None in the list, which is written back.
bool Clipboard::convert_multiple(Window requestor, Atom property) {
    std::vector<unsigned long> pairs = read_longs(dpy(), requestor, property, 256);
    const auto converted = [&](Atom target, Atom into) { return convert(requestor, target, into); };
    if (!answer_multiple(pairs, atom(Name::Multiple), converted)) return false;
    write_longs(dpy(), requestor, property, atom(Name::AtomPair), pairs);
    return true;
}

bool Clipboard::write_text(Window requestor, Atom property, Atom type, std::string_view bytes) {
    if (bytes.size() > max_property_bytes(dpy())) return false;
    write_bytes(dpy(), requestor, property, type, bytes);
    return true;
}

// The freedesktop clipboard manager's protocol: the manager converts CLIPBOARD_MANAGER to
// SAVE_TARGETS by asking this owner for the targets the property lists, and then answers the
// conversion. The selection may have gone to another client since the last event was read, so the
// server is asked whose it is.
void Clipboard::hand_over(std::chrono::milliseconds limit) {
    if (!m_owned || XGetSelectionOwner(dpy(), atom(Name::Clipboard)) != m_window.get()) return;
    if (XGetSelectionOwner(dpy(), atom(Name::ClipboardManager)) == None) return;
    const Window w = m_window.get();
    const std::array<unsigned long, 2> kept{m_connection[AtomName::Utf8String], XA_STRING};
    write_longs(dpy(), w, atom(Name::SaveTargets), XA_ATOM, kept);
    XConvertSelection(dpy(), atom(Name::ClipboardManager), atom(Name::SaveTargets), atom(Name::SaveTargets), w,
                      m_connection.last_input_time());
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        XEvent event;
        while (XCheckTypedWindowEvent(dpy(), w, SelectionRequest, &event)) answer(event.xselectionrequest);
        if (XCheckTypedWindowEvent(dpy(), w, SelectionNotify, &event) &&
            event.xselection.selection == atom(Name::ClipboardManager)) {
            return;
        }
        if (m_connection.wait(deadline, std::nullopt) == Connection::Wait::TimedOut) return;
        m_connection.read_input();
    }
}

}  // namespace winsys::x11
