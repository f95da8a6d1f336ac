#include "winsys/x11/properties.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace winsys::x11 {
namespace {

// Takes the reply and the error xcb hands over, either of which may be null.
PropertyReply::Items items_of(xcb_get_property_reply_t* reply, xcb_generic_error_t* error) {
    const std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> owned_reply(reply, std::free);
    const std::unique_ptr<xcb_generic_error_t, void (*)(void*)> owned_error(error, std::free);
    if (error || !reply) return {.window_gone = true, .values = {}};
    if (reply->format != 32) return {};
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
    return {.window_gone = false, .values = std::vector<unsigned long>(items, items + count)};
}

}  // namespace

std::vector<unsigned long> read_longs(Display* display, Window window, Atom property, long max_items) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, max_items, False, AnyPropertyType, &type,
                                          &format, &count, &remaining, &data);
    const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (status != Success || format != 32 || !data) return {};
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    return {items, items + count};
}

PropertyReply::PropertyReply(Display* display, Window window, Atom property, long max_items)
    : m_connection(XGetXCBConnection(display)),
      m_sequence(xcb_get_property(m_connection, 0, static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(property),
                                  XCB_GET_PROPERTY_TYPE_ANY, 0, static_cast<std::uint32_t>(max_items))
                     .sequence) {}

PropertyReply::~PropertyReply() { discard(); }

PropertyReply::PropertyReply(PropertyReply&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)), m_sequence(other.m_sequence) {}

PropertyReply& PropertyReply::operator=(PropertyReply&& other) noexcept {
    if (this != &other) {
        discard();
        m_connection = std::exchange(other.m_connection, nullptr);
        m_sequence = other.m_sequence;
    }
    return *this;
}

void PropertyReply::discard() {
    if (m_connection) xcb_discard_reply(std::exchange(m_connection, nullptr), m_sequence);
}

PropertyReply::Items PropertyReply::take() {
    if (!m_connection) return {};
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(std::exchange(m_connection, nullptr), xcb_get_property_cookie_t{m_sequence}, &error);
    return items_of(reply, error);
}

std::optional<PropertyReply::Items> PropertyReply::take_if_come() {
    if (!m_connection) return std::nullopt;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(m_connection, m_sequence, &reply, &error)) return std::nullopt;
    m_connection = nullptr;
    return items_of(static_cast<xcb_get_property_reply_t*>(reply), error);
}

void write_longs(Display* display, Window window, Atom property, Atom type, std::span<const unsigned long> items) {
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

void write_bytes(Display* display, Window window, Atom property, Atom type, std::string_view bytes) {
    XChangeProperty(display, window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}


}  // namespace winsys::x11
