#include "winsys/x11/input.h"

#include <X11/keysym.h>

namespace winsys::x11 {

InputState input_state(unsigned int mask) {
    return {.shift = (mask & ShiftMask) != 0,
            .control = (mask & ControlMask) != 0,
            .left = (mask & Button1Mask) != 0,
            .middle = (mask & Button2Mask) != 0,
            .right = (mask & Button3Mask) != 0};
}

std::optional<MouseButton> mouse_button(unsigned int button) {
    switch (button) {
        case Button1: return MouseButton::Left;
        case Button2: return MouseButton::Middle;
        case Button3: return MouseButton::Right;
        default: return std::nullopt;  // 4 and 5 are the wheel
    }
}

Key key_of(KeySym sym) {
    switch (sym) {
        case XK_Return:
        case XK_KP_Enter: return Key::Enter;
        case XK_Escape: return Key::Escape;
        case XK_space: return Key::Space;
        case XK_Tab: return Key::Tab;
        case XK_c: return Key::C;
        case XK_Insert: return Key::Insert;
        default: return Key::Other;
    }
}

}  // namespace winsys::x11
