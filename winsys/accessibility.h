#pragma once

// The seam between the window system and an accessibility implementation, which shows the
// program's windows to assistive technologies (a screen reader). The window system tells it what
// each shown top-level window holds, as a whole description whenever any of it changes; the
// implementation works out what changed and says so to its clients. Text here is UTF-8, and every
// rectangle is on the screen, in the display's pixels.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/geometry.h"
#include "winsys/backend.h"

namespace winsys {

// A window system's id for a window it describes; stays the same for the window's life.
using AccessibleId = std::uint32_t;

// A text the program painted in a window's client area, where it painted it.
struct AccessibleLabel {
    std::string text;
    gfx::Rect extents;
    friend bool operator==(const AccessibleLabel&, const AccessibleLabel&) = default;
};

// A push button of a window; clicking it is what AccessibilityHost::click asks for.
struct AccessibleButton {
    std::string name;
    gfx::Rect extents;
    bool focused = false;
    bool is_default = false;
    friend bool operator==(const AccessibleButton&, const AccessibleButton&) = default;
};

enum class AccessibleRole { Frame, Alert };

struct AccessibleWindow {
    AccessibleId id = 0;
    AccessibleRole role = AccessibleRole::Frame;
    std::string title;
    gfx::Rect extents;  // the window inside the manager's frame
    bool active = false;
    bool modal = false;
    bool enabled = true;
    std::vector<AccessibleLabel> labels;
    std::optional<AccessibleButton> button;
    friend bool operator==(const AccessibleWindow&, const AccessibleWindow&) = default;
};

// What the implementation asks of the window system. Calls come from inside the backend's wait
// and only queue what they ask for: it happens once the message loop runs again.
class AccessibilityHost {
public:
    // Presses the window's button as the Enter key does.
    virtual void click(AccessibleId window) = 0;

protected:
    ~AccessibilityHost() = default;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // The window is shown, or something it holds changed.
    virtual void window_changed(const AccessibleWindow& window) = 0;
    // The window is hidden or destroyed.
    virtual void window_removed(AccessibleId id) = 0;
};

// Whether the desktop asks for accessibility, and the implementation once it does. The window
// system makes and starts it after its first frame is out and looks at it after each wait.
class AccessibilityProvider {
public:
    virtual ~AccessibilityProvider() = default;
    // Begins finding out, with what it needs to watch added to the backend's wait; what goes wrong
    // is told once, in the application's name.
    virtual void start(Backend& backend, std::string_view app_name) = 0;
    // True once the desktop has asked for it.
    virtual bool asked() = 0;
    // The implementation for the application of that name; null when it cannot be had, which it
    // has said once. Called once.
    virtual std::unique_ptr<Accessibility> load(std::string_view app_name, AccessibilityHost& host,
                                                Backend& backend) = 0;
};

// Makes the provider. The window system calls it once, after the first frame is out, so that none
// of the accessibility's code runs, nor is paged in, before.
using AccessibilityFactory = std::function<std::unique_ptr<AccessibilityProvider>()>;

}  // namespace winsys
