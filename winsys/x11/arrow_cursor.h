#pragma once

// The arrow pointer of the desktop's cursor theme, made without waiting for the server.
//
// Xlib's XCreateFontCursor reads the theme through libXcursor, which asks the server for the
// RENDER extension, its version and its picture formats, and waits for each answer in turn. Here
// the questions go out together, the answers are taken once they have come, and the cursor is
// made from the theme's image with requests that have no reply. Without RENDER, a depth of 32 or
// a themed arrow, it is the core arrow of the cursor font, as Xlib's would be.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <memory>

#include "winsys/x11/owners.h"

namespace winsys::x11 {

class ArrowCursor {
public:
    explicit ArrowCursor(Display* display);
    ~ArrowCursor();
    ArrowCursor(const ArrowCursor&) = delete;
    ArrowCursor& operator=(const ArrowCursor&) = delete;

    enum class Step {
        Sent,     // questions went out
        Waiting,  // an answer is on its way; nothing to do until it comes
        Made,     // the cursor is made: take() hands it over
    };
    // One step towards the cursor. It never waits for the server.
    Step step();
    // Whether the answer waited for has come, for the event loop to go on with the steps.
    bool answer_come();
    CursorOwner take();

private:
    class Answers;

    void make_core_arrow();
    void make_themed_arrow();

    Display* m_display;
    xcb_connection_t* m_connection;
    std::unique_ptr<Answers> m_answers;  // while questions are out
    CursorOwner m_cursor;
};

}  // namespace winsys::x11
