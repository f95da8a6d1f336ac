#pragma once

// The window system: window classes, windows behind handles, the message queue, update regions
// and painting, enabling and disabling, the message box, system colours and the system font. All
// of its state lives in one WindowSystem object; a Backend shows its windows on a display.

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/font.h"
#include "graphics/painter.h"
#include "graphics/region.h"
#include "graphics/surface.h"
#include "winsys/accessibility.h"
#include "winsys/backend.h"
#include "winsys/device_scale.h"
#include "winsys/system_font.h"
#include "winsys/types.h"

namespace winsys {

using RECT = gfx::Rect;
using POINT = gfx::Point;
using SIZE = gfx::Size;
using COLORREF = gfx::Color;

class WindowSystem;

// A window procedure. The window system passes itself, so procedures need no global to reach it.
using WNDPROC = LRESULT (*)(WindowSystem& system, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    UINT hIcon = 0;          // a stock icon number (IDI_*), 0 for none
    UINT hCursor = 0;        // a stock cursor number (IDC_*), 0 for none
    int hbrBackground = 0;   // a system colour index + 1, 0 for no background
    std::string lpszClassName;
};

// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HWND hwndParent{};
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    DWORD style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

struct MSG {
    HWND hwnd{};
    UINT message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint32_t time = 0;
};

struct PAINTSTRUCT {
    HDC hdc{};
    BOOL fErase = FALSE;
    RECT rcPaint;  // client coordinates
};

inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;

// Process start-up information; this platform carries none.
struct STARTUPINFO {
    bool has_show_window = false;
    int wShowWindow = SW_SHOWDEFAULT;
};
STARTUPINFO GetStartupInfo();
// The full path of the running executable.
std::string GetModuleFileName();

// The largest window side the X protocol can describe, in device pixels.
inline constexpr int kLargestSurfaceSide = 32767;

class WindowSystem final : private BackendEvents, private AccessibilityHost {
public:
    WindowSystem(std::unique_ptr<Backend> backend, gfx::Font font);
    WindowSystem(std::unique_ptr<Backend> backend, SystemFont font);
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    Backend& backend() { return *m_backend; }
    // The system font at the display's density, loaded on first use. When there is none, the
    // application is told to quit with a non-zero code, and text draws nothing until it does.
    const gfx::Font& system_font();
    // Why the last failing call failed, for start-up messages.
    const std::string& last_error() const { return m_last_error; }
    // The application's name, which new windows carry as their identity on the display.
    void SetAppName(std::string_view name) { m_app_name = name; }
    // The most device pixels a window's surface holds in each direction (1 to
    // kLargestSurfaceSide). A window that needs more, or whose surface cannot be allocated, keeps
    // its last surface, painted and shown as far as it reaches.
    void SetMaxSurfaceSide(int side);
    // Shows the windows to assistive technologies once the provider says the desktop asks for
    // it; the provider is made and asked only after the first frame is out.
    void SetAccessibility(AccessibilityFactory factory);

    // Window classes.
    BOOL RegisterClass(const WNDCLASS& wc);
    BOOL GetClassInfo(std::string_view className, WNDCLASS& wc) const;

    // Windows.
    HWND CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view windowName, DWORD style, int x,
                        int y, int width, int height, HWND parent, void* createParams);
    BOOL DestroyWindow(HWND hwnd);
    BOOL IsWindow(HWND hwnd) const;
    BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
    BOOL ShowWindow(HWND hwnd, int cmdShow);  // returns whether it was visible before
    BOOL IsWindowVisible(HWND hwnd) const;
    BOOL IsIconic(HWND hwnd) const;
    BOOL IsZoomed(HWND hwnd) const;
    BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns whether it was disabled before
    BOOL IsWindowEnabled(HWND hwnd) const;
    BOOL SetActiveWindow(HWND hwnd);
    BOOL GetWindowRect(HWND hwnd, RECT& rect) const;
    BOOL GetClientRect(HWND hwnd, RECT& rect) const;
    BOOL SetWindowText(HWND hwnd, std::string_view text);
    std::string GetWindowText(HWND hwnd) const;
    std::string GetClassName(HWND hwnd) const;
    HWND GetOwner(HWND hwnd) const;
    // The enabled window owned by hwnd that is in front (a modal box), or none.
    HWND GetEnabledPopup(HWND hwnd) const;
    DWORD GetStyle(HWND hwnd) const;
    DWORD GetExStyle(HWND hwnd) const;
    void* GetWindowUserData(HWND hwnd) const;
    BOOL SetWindowUserData(HWND hwnd, void* data);
    // For tests and backends: the pixels of the window inside the manager's frame, in device pixels.
    const gfx::Surface* GetWindowSurface(HWND hwnd) const;
    NativeId GetNativeId(HWND hwnd) const;
    HWND FromNativeId(NativeId id) const;

    // Messages.
    LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void PostQuitMessage(int exitCode);
    // Waits for the next message. Returns 0 for WM_QUIT, otherwise non-zero.
    BOOL GetMessage(MSG& msg);
    BOOL PeekMessage(MSG& msg, UINT removeFlag);
    LRESULT DispatchMessage(const MSG& msg);
    LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Whether a key was held when the input message last taken from the queue happened: negative
    // while it was down. Shift and Control are the keys known.
    SHORT GetKeyState(int virtualKey) const;

    // Painting.
    BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // rect in client coordinates; null = all
    BOOL ValidateRect(HWND hwnd, const RECT* rect);
    BOOL UpdateWindow(HWND hwnd);
    BOOL GetUpdateRect(HWND hwnd, RECT& rect) const;  // client coordinates; FALSE when nothing is pending
    HDC BeginPaint(HWND hwnd, PAINTSTRUCT& ps);
    BOOL EndPaint(HWND hwnd, const PAINTSTRUCT& ps);

    // Drawing on a device context. Coordinates are the window's client coordinates.
    BOOL TextOut(HDC hdc, int x, int y, std::string_view text);
    int DrawText(HDC hdc, std::string_view text, RECT& rect, UINT format);
    BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
    BOOL LineTo(HDC hdc, int x, int y);
    BOOL GetTextExtentPoint(HDC hdc, std::string_view text, SIZE& size);
    BOOL FillRect(HDC hdc, const RECT& rect, COLORREF color);
    COLORREF SetTextColor(HDC hdc, COLORREF color);
    COLORREF SetBkColor(HDC hdc, COLORREF color);
    int SetBkMode(HDC hdc, int mode);

    // A modal message box owned by `owner`; returns the button pressed (IDOK), 0 when it cannot be shown.
    int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type);

    // System colours.
    COLORREF GetSysColor(int index) const;
    void SetSysColor(int index, COLORREF color);

private:
    struct WindowClass;
    struct Window;
    struct DeviceContext;
    struct QueuedMessage;

    Window* find(HWND hwnd);
    const Window* find(HWND hwnd) const;
    Window* find_native(NativeId id);
    bool fail(std::string why);

    void set_outer(Window& w, int x, int y, int width, int height);  // in device pixels
    void apply_native_geometry(Window& w, const gfx::Rect& native, const Insets& frame);
    void invalidate_all(Window& w);
    gfx::Rect client_area(const Window& w) const;  // in surface coordinates
    SIZE text_extent(std::string_view text);       // in the system font, in the program's pixels
    bool retrieve(MSG& msg, bool remove);
    bool next_paint(MSG& msg) const;
    bool paint_due(const Window& w) const;
    void wait_for_events();
    bool present(Window& w, std::span<const gfx::Rect> rects);
    // The window's surface at its size when it can be had; else its last one, the failure traced
    // once until a resize succeeds again.
    gfx::Surface& sized_surface(Window& w);
    bool resize_surface(Window& w);
    bool input_is_blocked(const MSG& msg) const;
    BOOL post(const QueuedMessage& queued);
    void post_input(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const InputState& keys);
    void draw_non_client(Window& w, const gfx::Region& area);
    DeviceContext* find_dc(HDC hdc);
    // Where painted text lies, for the accessibility: `at` in device pixels of the client area.
    void record_text(DeviceContext& dc, std::string_view text, gfx::Point at);
    void keep_painted_texts(Window& w, const DeviceContext& dc);
    int run_modal_box(HWND box, HWND owner);
    static LRESULT message_box_proc(WindowSystem& system, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Accessibility: the provider started when the program is first idle, and the windows told.
    void start_accessibility();
    void watch_accessibility();
    std::optional<AccessibleWindow> describe(const Window& w) const;
    void tell_accessibility(const Window& w);
    void click(AccessibleId window) override;

    // BackendEvents.
    void on_expose(NativeId id, const gfx::Rect& area) override;
    void on_configure(NativeId id, const gfx::Rect& native, const Insets& frame) override;
    void on_state(NativeId id, ShowState state) override;
    void on_close_request(NativeId id) override;
    void on_button(NativeId id, MouseButton button, bool pressed, gfx::Point at, InputState state,
                   std::uint32_t time_ms) override;
    void on_motion(NativeId id, gfx::Point at, InputState state) override;
    void on_key(NativeId id, Key key, bool pressed, InputState state) override;
    void on_focus(NativeId id, bool focused) override;
    void on_destroyed(NativeId id) override;
    void on_refused(NativeId id) override;

    std::unique_ptr<Backend> m_backend;
    // After the backend, so that they go first: they may watch its wait.
    AccessibilityFactory m_accessibility_factory;
    std::unique_ptr<AccessibilityProvider> m_accessibility_provider;
    std::unique_ptr<Accessibility> m_accessibility;
    DeviceScale m_scale;
    SystemFont m_font;
    gfx::Font m_blank_font = gfx::Font::blank();
    bool m_font_failure_reported = false;
    bool m_first_frame_out = false;  // a paint has gone to the display
    bool m_working_ahead = false;    // the program is idle and works ahead
    bool m_nothing_ahead = false;    // nothing was left to work ahead on since the last event
    std::map<std::string, std::unique_ptr<WindowClass>, std::less<>> m_classes;
    std::map<std::uint32_t, std::unique_ptr<Window>> m_windows;
    std::map<std::uint32_t, std::unique_ptr<DeviceContext>> m_dcs;
    std::uint32_t m_next_window = 1;
    std::uint32_t m_next_dc = 1;
    // An input message carries the keys held when it happened; taking it from the queue makes them
    // the keys GetKeyState reports.
    struct QueuedMessage : MSG {
        std::optional<InputState> keys;
    };
    std::deque<QueuedMessage> m_queue;
    InputState m_keys;
    bool m_quit_posted = false;
    int m_quit_code = 0;
    std::vector<COLORREF> m_sys_colors;
    std::string m_last_error;
    std::string m_app_name;
    int m_max_surface_side = kLargestSurfaceSide;
    int m_default_placements = 0;

    struct LastPress {
        HWND hwnd{};
        MouseButton button = MouseButton::Left;
        gfx::Point at;  // in the window's surface
        std::uint32_t time = 0;
        bool was_double = false;
    };
    std::optional<LastPress> m_last_press;
    struct ClientPress {
        HWND hwnd{};
        MouseButton button = MouseButton::Left;
    };
    std::optional<ClientPress> m_client_press;
};

}  // namespace winsys
