#pragma once

// Startup notification (freedesktop.org): a launcher that shows feedback while a program starts
// hands the program an id in DESKTOP_STARTUP_ID, and the program ends the feedback once its main
// window is up, with a "remove" message broadcast on the root window.

#include <X11/Xlib.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "winsys/x11/connection.h"

namespace winsys::x11 {

class StartupNotification {
public:
    // Takes the id from the environment and removes it there, so that nothing the program starts
    // takes it for its own. None when the program was not started with one.
    static StartupNotification from_environment();
    explicit StartupNotification(std::optional<std::string> id) : m_id(std::move(id)) {}

    // The main window, the first window without an owner, carries the id and the time of the
    // user's action that started the launch; none other does.
    bool wants_window() const { return m_id && m_window == None; }
    void attach(const Connection& connection, Window w);
    // For the window the id is attached to, the time the id names (its "_TIME<n>" part).
    std::optional<Time> user_time(Window w) const;

    // Ends the launch's feedback once `w`, the window the id is attached to, is mapped.
    void mapped(const Connection& connection, Window w);

private:
    std::optional<std::string> m_id;
    Window m_window = None;
    bool m_complete = false;
};

// The message that ends a launch: remove: ID="..." with the id quoted and escaped.
std::string remove_message(std::string_view id);
// An X message in the pieces of 20 bytes that client messages carry, the last one ending with the
// string's terminating NUL and padded with NULs.
std::vector<std::array<char, 20>> message_pieces(std::string_view message);
// The time in an id that ends in "_TIME<decimal digits>".
std::optional<unsigned long> time_in_startup_id(std::string_view id);

}  // namespace winsys::x11
