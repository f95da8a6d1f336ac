#pragma once

// The CLIPBOARD selection, owned through a window of its own: the text put there is handed to
// whoever asks for it, as UTF8_STRING, STRING or TEXT, until another client takes the selection;
// at exit a clipboard manager, where one runs, is asked to keep it.

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "winsys/x11/connection.h"
#include "winsys/x11/owners.h"

namespace winsys::x11 {

class Clipboard {
public:
    explicit Clipboard(const Connection& connection);
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // Takes the selection for the text (Windows-1252), at the time of the latest input event.
    void set_text(std::string_view cp1252);
    // Answers a request for the selection, or forgets the text when another client has taken it.
    // False when the event is not about the clipboard's window.
    bool handle(const XEvent& event);
    // While the selection is still the program's and a clipboard manager runs, asks the manager to
    // keep the text (SAVE_TARGETS) and answers its requests until it says it is done, or `limit`
    // has passed.
    void hand_over(std::chrono::milliseconds limit);

private:
    // The atoms of selections, interned with the clipboard's window.
    enum class Name { Clipboard, Targets, Multiple, Timestamp, Text, AtomPair, ClipboardManager, SaveTargets, Count };

    Display* dpy() const { return m_connection.display(); }
    Atom atom(Name name) const { return m_atoms[static_cast<std::size_t>(name)]; }
    void answer(const XSelectionRequestEvent& request);
    bool convert(Window requestor, Atom target, Atom property);
    bool convert_multiple(Window requestor, Atom property);
    bool write_text(Window requestor, Atom property, Atom type, std::string_view bytes);

    const Connection& m_connection;
    WindowOwner m_window;  // made when the selection is first taken, an unmapped input-only window
    std::array<Atom, static_cast<std::size_t>(Name::Count)> m_atoms{};
    bool m_owned = false;
    Time m_since = CurrentTime;  // when the selection was taken
    std::string m_utf8;
    std::string m_latin1;
    bool m_latin1_is_exact = false;  // every character of the text is in Latin-1
};

}  // namespace winsys::x11
