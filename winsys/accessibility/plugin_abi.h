#pragma once

// The accessibility plug-in's entry, in C. The program and the plug-in may each carry a C++ runtime
// of their own, so nothing but plain data and function pointers crosses between them: no object,
// exception or allocation of one is freed or caught by the other. What a call passes is valid for
// that call only, and the callee copies what it keeps. Text is UTF-8 with its size in bytes;
// rectangles are on the screen, in the display's pixels.

#include <poll.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXMOR_A11Y_ABI_VERSION 1u
#define VEXMOR_A11Y_ENTRY "vexmor_a11y_plugin_entry"

struct vexmor_a11y_text {
    const char* data;
    size_t size;
};

struct vexmor_a11y_rect {
    int32_t x, y, width, height;
};

struct vexmor_a11y_label {
    struct vexmor_a11y_text text;
    struct vexmor_a11y_rect extents;
};

#define VEXMOR_A11Y_BUTTON_FOCUSED 1u
#define VEXMOR_A11Y_BUTTON_DEFAULT 2u

struct vexmor_a11y_button {
    struct vexmor_a11y_text name;
    struct vexmor_a11y_rect extents;
    uint32_t flags;
};

#define VEXMOR_A11Y_FRAME 0u
#define VEXMOR_A11Y_ALERT 1u

#define VEXMOR_A11Y_ACTIVE 1u
#define VEXMOR_A11Y_MODAL 2u
#define VEXMOR_A11Y_ENABLED 4u

struct vexmor_a11y_window {
    uint32_t id;
    uint32_t role;
    struct vexmor_a11y_text title;
    struct vexmor_a11y_rect extents;
    uint32_t flags;
    const struct vexmor_a11y_label* labels;
    size_t label_count;
    const struct vexmor_a11y_button* button;  // null when the window has none
};

// The program's side: called from inside dispatch only.
struct vexmor_a11y_host {
    void* context;
    void (*click)(void* context, uint32_t window);
};

struct vexmor_a11y_plugin {
    uint32_t abi_version;
    // Starts the bridge for the application; null on failure, with a line in `error`.
    void* (*open)(struct vexmor_a11y_text app_name, const struct vexmor_a11y_host* host, char* error,
                  size_t error_size);
    void (*close)(void* instance);
    void (*window_changed)(void* instance, const struct vexmor_a11y_window* window);
    void (*window_removed)(void* instance, uint32_t id);
    // Before each wait: the descriptors to watch (the plug-in's, valid until dispatch) and the
    // plug-in's timeout (-1 for none). Each prepare is followed by one dispatch, with the same
    // descriptors and what the wait found in them.
    void (*prepare)(void* instance, const struct pollfd** fds, size_t* count, int* timeout_ms);
    void (*dispatch)(void* instance, const struct pollfd* fds, size_t count);
};

typedef const struct vexmor_a11y_plugin* (*vexmor_a11y_entry)(void);

#ifdef __cplusplus
}
#endif
