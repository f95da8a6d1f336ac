#pragma once

// X input as the window system knows it: modifier and button state, buttons and keys.

#include <X11/Xlib.h>

#include <optional>

#include "winsys/backend.h"

namespace winsys::x11 {

InputState input_state(unsigned int mask);

// The left, middle or right button; none for the wheel and other buttons.
std::optional<MouseButton> mouse_button(unsigned int button);

// Keys are looked up only as Enter, Escape, Space and Tab, the same in every layout.
Key key_of(KeySym sym);

}  // namespace winsys::x11
