#pragma once

// A window class of the tests' own, independent of the framework: its procedure records every
// message into a Log that the window reaches through its user data, and answers as the test asks.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <vector>

#include "headless_desktop.h"

namespace gfx {
// Readable failure messages.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
}  // namespace gfx

namespace winsys::recording {

inline constexpr const char* kPlainClass = "RecordingWindow";
inline constexpr const char* kDoubleClickClass = "RecordingWindowWithDoubleClicks";
inline constexpr const char* kNoBrushClass = "RecordingWindowWithoutBackground";
inline constexpr UINT kAppMessage = 0x0400;  // a message of the program's own

struct Entry {
    HWND hwnd{};
    UINT message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    void* create_params = nullptr;  // WM_NCCREATE, WM_CREATE
    PAINTSTRUCT paint{};            // WM_PAINT: what BeginPaint filled in
};

// One log may serve several windows; each entry names its window.
struct Log {
    std::vector<Entry> entries;

    LRESULT nccreate_result = TRUE;
    LRESULT create_result = 0;
    bool default_paint = false;           // WM_PAINT goes to DefWindowProc
    std::optional<COLORREF> paint_color;  // otherwise WM_PAINT fills the client area with it
    bool box_on_press = false;            // WM_LBUTTONDOWN opens a message box
    std::vector<int> box_results;

    std::vector<UINT> messages(HWND hwnd) const {
        std::vector<UINT> out;
        for (const Entry& e : entries)
            if (e.hwnd == hwnd) out.push_back(e.message);
        return out;
    }
    // The window's messages among `wanted`, in order.
    std::vector<UINT> messages(HWND hwnd, std::initializer_list<UINT> wanted) const {
        std::vector<UINT> out;
        for (UINT m : messages(hwnd))
            if (std::ranges::find(wanted, m) != wanted.end()) out.push_back(m);
        return out;
    }
    std::size_t count(HWND hwnd, UINT message) const { return std::ranges::count(messages(hwnd), message); }
    const Entry* last(HWND hwnd, UINT message) const {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->hwnd == hwnd && it->message == message) return &*it;
        return nullptr;
    }
};

inline LRESULT paint(WindowSystem& system, HWND hwnd, Log& log, std::size_t entry) {
    PAINTSTRUCT ps;
    system.BeginPaint(hwnd, ps);
    if (log.paint_color) {
        RECT client;
        system.GetClientRect(hwnd, client);
        system.FillRect(ps.hdc, client, *log.paint_color);
    }
    system.EndPaint(hwnd, ps);
    log.entries[entry].paint = ps;
    return 0;
}

inline LRESULT recording_proc(WindowSystem& system, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        system.SetWindowUserData(hwnd, reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams);
    }
    auto* log = static_cast<Log*>(system.GetWindowUserData(hwnd));
    if (!log) return system.DefWindowProc(hwnd, message, wParam, lParam);
    // Entries are named by index: nested messages may grow the log while this one runs.
    std::size_t entry = log->entries.size();
    log->entries.push_back(Entry{.hwnd = hwnd, .message = message, .wParam = wParam, .lParam = lParam});

    switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
        log->entries[entry].create_params = reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams;
        return message == WM_NCCREATE ? log->nccreate_result : log->create_result;
    case WM_PAINT:
        if (log->default_paint) break;
        return paint(system, hwnd, *log, entry);
    case WM_LBUTTONDOWN:
        if (log->box_on_press) log->box_results.push_back(system.MessageBox(hwnd, "Pressed", "Recording", MB_OK));
        return 0;
    default: break;
    }
    return system.DefWindowProc(hwnd, message, wParam, lParam);
}

inline void register_recording_classes(WindowSystem& system) {
    system.RegisterClass(WNDCLASS{0, &recording_proc, 0, IDC_ARROW, COLOR_WINDOW + 1, kPlainClass});
    system.RegisterClass(WNDCLASS{CS_DBLCLKS, &recording_proc, 0, IDC_ARROW, COLOR_WINDOW + 1, kDoubleClickClass});
    system.RegisterClass(WNDCLASS{0, &recording_proc, 0, IDC_ARROW, 0, kNoBrushClass});
}

// The headless desktop with the recording classes registered and one log for its windows.
struct RecordingDesktop : testing_support::HeadlessDesktop {
    explicit RecordingDesktop(HeadlessBackend::Options options = {}) : HeadlessDesktop(options) {
        register_recording_classes(*system);
    }

    Log log;

    struct WindowRequest {
        RECT outer{100, 100, 500, 400};
        DWORD style = WS_OVERLAPPEDWINDOW;
        DWORD ex_style = WS_EX_CLIENTEDGE;
        const char* cls = kPlainClass;
        HWND owner{};
        const char* title = "Recording";
    };

    HWND create(const WindowRequest& description) {
        return system->CreateWindowEx(description.ex_style, description.cls, description.title, description.style, description.outer.left,
                                      description.outer.top, description.outer.width(), description.outer.height(), description.owner, &log);
    }
    HWND create() { return create(WindowRequest{}); }
    // Created, shown and painted.
    HWND open(const WindowRequest& description) {
        HWND hwnd = create(description);
        system->ShowWindow(hwnd, SW_SHOWNORMAL);
        pump();
        return hwnd;
    }
    HWND open() { return open(WindowRequest{}); }

    NativeId native(HWND hwnd) const { return system->GetNativeId(hwnd); }
    const HeadlessBackend::NativeWindow& on_display(HWND hwnd) const { return *display->window(native(hwnd)); }
    const gfx::Surface& surface(HWND hwnd) const { return *system->GetWindowSurface(hwnd); }
};

}  // namespace winsys::recording
