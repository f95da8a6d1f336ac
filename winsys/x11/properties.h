#pragma once

// Reading and writing window properties.

#include <X11/Xlib.h>

#include <span>
#include <string_view>
#include <vector>

namespace winsys::x11 {

// A property of 32-bit items (Xlib hands them over as longs); empty when it is absent.
std::vector<unsigned long> read_longs(Display* display, Window window, Atom property, long max_items);

void write_longs(Display* display, Window window, Atom property, Atom type, std::span<const unsigned long> items);

void write_bytes(Display* display, Window window, Atom property, Atom type, std::string_view bytes);

}  // namespace winsys::x11
