#include "winsys/x11/startup_notification.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "winsys/x11/owners.h"
#include "winsys/x11/properties.h"

namespace winsys::x11 {

StartupNotification StartupNotification::from_environment() {
    constexpr const char* kVariable = "DESKTOP_STARTUP_ID";
    const char* value = std::getenv(kVariable);
    std::optional<std::string> id;
    if (value && *value) id = value;
    unsetenv(kVariable);
    return StartupNotification(std::move(id));
}

void StartupNotification::attach(const Connection& connection, Window w) {
    m_window = w;
    write_bytes(connection.display(), w, connection[AtomName::NetStartupId], connection[AtomName::Utf8String], *m_id);
}

std::optional<Time> StartupNotification::user_time(Window w) const {
    if (!m_id || w != m_window) return std::nullopt;
    return time_in_startup_id(*m_id);
}

// The pieces are sent with a window of their own, which names the message for those that collect
// them, and is destroyed once they are out.
void StartupNotification::mapped(const Connection& connection, Window w) {
    if (!m_id || m_complete || w != m_window) return;
    m_complete = true;
    Display* dpy = connection.display();
    const WindowOwner sender(dpy, XCreateWindow(dpy, connection.root(), -1, -1, 1, 1, 0, 0, InputOnly,
                                                CopyFromParent, 0, nullptr));
    bool first = true;
    for (const auto& piece : message_pieces(remove_message(*m_id))) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = sender.get();
        event.xclient.message_type = connection[first ? AtomName::NetStartupInfoBegin : AtomName::NetStartupInfo];
        event.xclient.format = 8;
        std::memcpy(event.xclient.data.b, piece.data(), piece.size());
        XSendEvent(dpy, connection.root(), False, PropertyChangeMask, &event);
        first = false;
    }
}

std::string remove_message(std::string_view id) {
    std::string message = "remove: ID=\"";
    for (const char c : id) {
        if (c == '"' || c == '\\') message += '\\';
        message += c;
    }
    message += '"';
    return message;
}

std::vector<std::array<char, 20>> message_pieces(std::string_view message) {
    std::vector<std::array<char, 20>> pieces;
    const std::size_t length = message.size() + 1;  // with the NUL
    for (std::size_t at = 0; at < length; at += 20) {
        std::array<char, 20>& piece = pieces.emplace_back();
        piece.fill('\0');
        const std::size_t count = std::min<std::size_t>(20, message.size() > at ? message.size() - at : 0);
        message.copy(piece.data(), count, at);
    }
    return pieces;
}

std::optional<unsigned long> time_in_startup_id(std::string_view id) {
    constexpr std::string_view kMark = "_TIME";
    const std::size_t at = id.rfind(kMark);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view digits = id.substr(at + kMark.size());
    unsigned long time = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return time;
}

}  // namespace winsys::x11
