#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <memory>

namespace winsys::x11 {

// A shared-memory segment attached to the server. It does not move, since images refer to `m_info`.
class SharedSegment {
public:
    explicit SharedSegment(Display* display) : m_display(display) {}
    ~SharedSegment();
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    enum class Outcome { Attached, NoMemory, Refused };

    // Creates the segment and has the server attach it. Its pages are touched only as they are
    // written. A segment this process cannot have (no memory, or more than the system allows) says
    // nothing of the server, which may take a smaller one.
    Outcome attach(std::size_t bytes);

    XShmSegmentInfo& info() { return m_info; }
    std::size_t bytes() const { return m_bytes; }

    // Gives the pages after the first `bytes` back to the system, for both sides.
    void release_after(std::size_t bytes);

private:
    Display* m_display;
    XShmSegmentInfo m_info{0, -1, nullptr, False};
    std::size_t m_bytes = 0;
    bool m_attached = false;
};

// An image of a segment's pixels: destroying it leaves the segment, which is not Xlib's to free.
struct ImageDestroyer {
    void operator()(XImage* image) const {
        image->data = nullptr;
        XDestroyImage(image);
    }
};
using SharedImage = std::unique_ptr<XImage, ImageDestroyer>;

}  // namespace winsys::x11
