// The connection to the X server of the end-to-end tools: opened on $DISPLAY, closed when its owner
// goes, moved but never copied.
//
//   const XDisplay display("stress");
//   if (!display) return 1;  // "stress: cannot open display ':5'" is on stderr already
//   XSync(display.get(), False);

#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <utility>

class XDisplay {
public:
    // Opens $DISPLAY. On a failure it says so on stderr, naming the tool and the display, and owns
    // no connection.
    explicit XDisplay(const char* tool) : m_display(XOpenDisplay(nullptr)) {
        if (!m_display) std::fprintf(stderr, "%s: cannot open display '%s'\n", tool, XDisplayName(nullptr));
    }
    ~XDisplay() {
        if (m_display) XCloseDisplay(m_display);
    }

    XDisplay(XDisplay&& other) noexcept : m_display(std::exchange(other.m_display, nullptr)) {}
    XDisplay& operator=(XDisplay&& other) noexcept {
        if (this != &other) {
            if (m_display) XCloseDisplay(m_display);
            m_display = std::exchange(other.m_display, nullptr);
        }
        return *this;
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    explicit operator bool() const { return m_display != nullptr; }
    Display* get() const { return m_display; }

private:
    Display* m_display;
};
