#pragma once

// X input as the window system knows it: modifier and button state, buttons and keys.

#include <X11/Xlib.h>

#include <optional>

#include "winsys/backend.h"

namespace winsys::x11 {

InputState input_state(unsigned int mask);

// The left, middle or right button; none for the wheel and other buttons.
std::optional<MouseButton> mouse_button(unsigned int button);

// A key is looked up by the first symbol of its core mapping, the one without Shift or a second
// group: Enter, Escape, Space, Tab and Insert are the same in every layout, and the letter C is
// where the layout's first group puts it.
Key key_of(KeySym sym);

}  // namespace winsys::x11
