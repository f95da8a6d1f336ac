#pragma once

// Owners of the connection, of server resources and of file descriptors: each frees what it holds
// when it goes, and moves but does not copy.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>

namespace winsys::x11 {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A server resource that Release(display, handle) frees when its owner goes.
template <typename Handle, auto Release>
class XResource {
public:
    XResource() = default;
    XResource(Display* display, Handle handle) : m_display(display), m_handle(handle) {}
    ~XResource() { reset(); }
    XResource(XResource&& other) noexcept
        : m_display(other.m_display), m_handle(std::exchange(other.m_handle, Handle{})) {}
    XResource& operator=(XResource&& other) noexcept {
        if (this != &other) {
            reset();
            m_display = other.m_display;
            m_handle = std::exchange(other.m_handle, Handle{});
        }
        return *this;
    }

    Handle get() const { return m_handle; }
    // Gives the handle up without freeing it, as when the resource is gone from the server already.
    Handle release() { return std::exchange(m_handle, Handle{}); }

private:
    void reset() {
        if (m_handle) Release(m_display, std::exchange(m_handle, Handle{}));
    }

    Display* m_display = nullptr;
    Handle m_handle{};
};

using WindowOwner = XResource<Window, XDestroyWindow>;
using CursorOwner = XResource<Cursor, XFreeCursor>;
using ColormapOwner = XResource<Colormap, XFreeColormap>;

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }

    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

// A pipe polled next to the connection, so that wake() can end a blocking wait.
class WakePipe {
public:
    static std::optional<WakePipe> create() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
        return WakePipe(FileDescriptor(fds[0]), FileDescriptor(fds[1]));
    }

    // A full pipe already holds a wake-up, so a failed write loses nothing.
    void signal() const {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(m_write.get(), &byte, 1);
    }
    void drain() const {
        char buffer[64];
        while (read(m_read.get(), buffer, sizeof buffer) > 0) {
        }
    }
    int fd() const { return m_read.get(); }

private:
    WakePipe(FileDescriptor read_end, FileDescriptor write_end)
        : m_read(std::move(read_end)), m_write(std::move(write_end)) {}

    FileDescriptor m_read;
    FileDescriptor m_write;
};

}  // namespace winsys::x11
