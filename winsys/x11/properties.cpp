#include "winsys/x11/properties.h"

#include <memory>

namespace winsys::x11 {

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

void write_longs(Display* display, Window window, Atom property, Atom type, std::span<const unsigned long> items) {
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

void write_bytes(Display* display, Window window, Atom property, Atom type, std::string_view bytes) {
    XChangeProperty(display, window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}


}  // namespace winsys::x11
