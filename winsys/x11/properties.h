#pragma once

// Reading and writing window properties.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace winsys::x11 {

// A property of 32-bit items (Xlib hands them over as longs); empty when it is absent.
std::vector<unsigned long> read_longs(Display* display, Window window, Atom property, long max_items);

// A read of a property of 32-bit items, sent at once and taken later: reads sent together wait for
// the server once, and a read taken when its reply has come waits for nothing. A reply never taken
// is thrown away.
class PropertyReply {
public:
    PropertyReply() = default;  // no read
    PropertyReply(Display* display, Window window, Atom property, long max_items);
    ~PropertyReply();
    PropertyReply(PropertyReply&& other) noexcept;
    PropertyReply& operator=(PropertyReply&& other) noexcept;

    struct Items {
        bool window_gone = false;             // the window was gone when the server read it
        std::vector<unsigned long> values;    // empty when the property is absent or not of 32-bit items
    };
    // Waits for the reply unless it has come.
    Items take();
    // The reply once it has come, without waiting; none while it is on its way.
    std::optional<Items> take_if_come();
    bool pending() const { return m_connection != nullptr; }

private:
    void discard();

    xcb_connection_t* m_connection = nullptr;
    unsigned int m_sequence = 0;
};

void write_longs(Display* display, Window window, Atom property, Atom type, std::span<const unsigned long> items);

void write_bytes(Display* display, Window window, Atom property, Atom type, std::string_view bytes);

}  // namespace winsys::x11
