#pragma once

// The backend's connection to the private X server of the server tests, made as the backend makes
// it: the display of $DISPLAY and the visual chosen for it.

#include <memory>
#include <optional>
#include <string>

#include "winsys/x11/connection.h"
#include "winsys/x11/error_handlers.h"
#include "winsys/x11/visual.h"

namespace winsys::x11 {

// Null, with the reason in `error`, when there is no server or no usable visual.
inline std::unique_ptr<Connection> open_test_connection(std::string& error) {
    install_error_handlers();
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        error = "no X server at $DISPLAY";
        return nullptr;
    }
    std::optional<ScreenVisual> visual = ScreenVisual::open(display.get(), error);
    if (!visual) return nullptr;
    return std::make_unique<Connection>(std::move(display), std::move(*visual));
}

}  // namespace winsys::x11
