// The modal message box: a caption, lines of text and one OK button, run in a nested message loop
// while its owner is disabled.

#include <algorithm>
#include <string_view>
#include <vector>

#include "winsys/window_records.h"

namespace winsys {

namespace {

constexpr const char* kBoxClass = "#32770";
constexpr int kSideMargin = 20;
constexpr int kTopMargin = 16;
constexpr int kTextToButton = 16;
constexpr int kBottomMargin = 12;
constexpr gfx::Size kButton{75, 23};
constexpr std::string_view kOkLabel = "OK";

struct MessageBoxState {
    std::vector<std::string> lines;
    gfx::Size client;
    gfx::Rect button;
    int result = 0;
    bool mouse_down_on_button = false;  // a press began on the button and is still held
    bool space_down = false;
    bool pressed_look() const { return mouse_down_on_button || space_down; }
};

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

// The box in the program's pixels; `extent` measures text in them.
template <typename Extent>
void layout(MessageBoxState& box, const Extent& extent) {
    int text_width = 0;
    for (const std::string& line : box.lines) text_width = std::max(text_width, extent(line).width);
    int text_height = static_cast<int>(box.lines.size()) * extent("").height;
    box.client.width = std::max(text_width, kButton.width) + 2 * kSideMargin;
    box.client.height = kTopMargin + text_height + kTextToButton + kButton.height + kBottomMargin;
    int button_left = (box.client.width - kButton.width) / 2;
    int button_top = box.client.height - kBottomMargin - kButton.height;
    box.button = gfx::Rect::from_size(button_left, button_top, kButton.width, kButton.height);
}

void frame_rect(gfx::Painter& p, const gfx::Rect& r, gfx::Color c) {
    p.fill_rect({r.left, r.top, r.right, r.top + 1}, c);
    p.fill_rect({r.left, r.bottom - 1, r.right, r.bottom}, c);
    p.fill_rect({r.left, r.top, r.left + 1, r.bottom}, c);
    p.fill_rect({r.right - 1, r.top, r.right, r.bottom}, c);
}

// What Ctrl+C copies: the caption, the text and the buttons' labels, each part between rules of 27
// dashes, and each label followed by three spaces, as on the platform the program comes from. There
// lines end with CR LF; here with LF alone, the convention of text on an X selection, which is what
// the programs that paste it expect. The text's own line breaks stay, a CR before one dropped.
std::string clipboard_block(std::string_view caption, const std::vector<std::string>& lines) {
    const std::string rule(27, '-');
    std::string block = rule + '\n';
    block.append(caption).append("\n").append(rule).append("\n");
    for (const std::string& line : lines) {
        std::string_view text = line;
        if (text.ends_with('\r')) text.remove_suffix(1);
        block.append(text).append("\n");
    }
    block.append(rule).append("\n");
    block.append(kOkLabel).append("   \n");
    return block.append(rule).append("\n");
}

MessageBoxState* state_of(WindowSystem& system, HWND hwnd) {
    return static_cast<MessageBoxState*>(system.GetWindowUserData(hwnd));
}

}  // namespace

LRESULT WindowSystem::message_box_proc(WindowSystem& system, HWND hwnd, UINT message, WPARAM wParam,
                                       LPARAM lParam) {
    MessageBoxState* box = state_of(system, hwnd);
    if (!box) return system.DefWindowProc(hwnd, message, wParam, lParam);
    auto repaint_button = [&] { system.InvalidateRect(hwnd, &box->button, TRUE); };
    gfx::Point at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};

    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = system.BeginPaint(hwnd, ps);
        if (DeviceContext* dc = system.find_dc(hdc)) {
            gfx::Painter& p = dc->painter;
            const gfx::Font& font = system.system_font();
            gfx::Color ink = system.GetSysColor(COLOR_BTNTEXT);
            int y = kTopMargin;
            for (const std::string& line : box->lines) {
                p.draw_text({kSideMargin, y}, line, font, ink, std::nullopt);
                system.record_text(*dc, line, system.m_scale.to_device(gfx::Point{kSideMargin, y}));
                y += system.text_extent("").height;
            }
            // The default push button: a black frame, a 3-D edge raised or pressed, and the focus mark.
            gfx::Rect b = box->button;
            frame_rect(p, b, gfx::kBlack);
            gfx::Rect face = b.shrunk(1);
            int shift = 0;
            if (box->pressed_look()) {
                frame_rect(p, face, system.GetSysColor(COLOR_3DSHADOW));
                shift = 1;
            } else {
                p.draw_edge(face, {system.GetSysColor(COLOR_3DHILIGHT), system.GetSysColor(COLOR_3DDKSHADOW),
                                   system.GetSysColor(COLOR_3DLIGHT), system.GetSysColor(COLOR_3DSHADOW)});
            }
            p.draw_text_in(b.translated(shift, shift), gfx::Alignment::Centre, gfx::Alignment::Centre, kOkLabel, font,
                           ink, std::nullopt);
            p.draw_focus_rect(b.shrunk(4));
        }
        system.EndPaint(hwnd, ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
        box->mouse_down_on_button = box->button.contains(at);
        if (box->mouse_down_on_button) repaint_button();
        return 0;
    case WM_LBUTTONUP:
        if (box->mouse_down_on_button) {
            box->mouse_down_on_button = false;
            repaint_button();
            if (box->button.contains(at)) box->result = IDOK;
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) box->result = IDOK;
        if ((wParam == VK_C || wParam == VK_INSERT) && system.GetKeyState(VK_CONTROL) < 0) {
            system.m_backend->set_clipboard_text(clipboard_block(system.GetWindowText(hwnd), box->lines));
        }
        if (wParam == VK_SPACE && !box->space_down) {
            box->space_down = true;
            repaint_button();
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && box->space_down) {
            box->space_down = false;
            box->result = IDOK;
        }
        return 0;
    case WM_CLOSE:
        box->result = IDOK;  // a box with only OK answers OK to its close button
        return 0;
    default: return system.DefWindowProc(hwnd, message, wParam, lParam);
    }
}

int WindowSystem::MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT /*type*/) {
    WNDCLASS existing;
    if (!GetClassInfo(kBoxClass, existing)) {
        RegisterClass(WNDCLASS{0, &WindowSystem::message_box_proc, 0, IDC_ARROW, COLOR_3DFACE + 1, kBoxClass});
    }
    if (owner != HWND{} && !find(owner)) owner = HWND{};

    MessageBoxState box;
    box.lines = split_lines(text);
    layout(box, [this](std::string_view line) { return text_extent(line); });

    HWND hwnd = CreateWindowEx(WS_EX_DLGMODALFRAME, kBoxClass, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0,
                               box.client.width, box.client.height, owner, nullptr);
    Window* w = find(hwnd);
    if (!w) return 0;
    SetWindowUserData(hwnd, &box);
    w->accessible_role = AccessibleRole::Alert;
    w->button = PaintedText{std::string(kOkLabel), m_scale.to_device(box.button)};

    // Size the outer bounds around the laid-out client area, centred on the owner (or the screen).
    // In device pixels, so that the client area is the layout's exactly whatever the frame.
    gfx::Rect around{0, 0, m_backend->screen_size().width, m_backend->screen_size().height};
    if (const Window* o = find(owner)) around = o->outer;
    int width = m_scale.to_device(box.client.width) + w->frame.left + w->frame.right;
    int height = m_scale.to_device(box.client.height) + w->frame.top + w->frame.bottom;
    set_outer(*w, (around.left + around.right - width) / 2, (around.top + around.bottom - height) / 2, width, height);
    return run_modal_box(hwnd, owner);
}

int WindowSystem::run_modal_box(HWND box, HWND owner) {
    bool owner_was_disabled = owner != HWND{} && EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOWNORMAL);
    UpdateWindow(box);

    int result = 0;
    MSG msg;
    for (;;) {
        // A box destroyed by someone else, or with its owner, is gone as if dismissed.
        if (!IsWindow(box)) {
            result = IDOK;
            break;
        }
        if (MessageBoxState* state = state_of(*this, box); state && state->result) {
            result = state->result;
            break;
        }
        if (!GetMessage(msg)) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends on it too
            break;
        }
        DispatchMessage(msg);
    }
    // The owner is enabled before the box goes, so the focus can return to it.
    if (owner != HWND{} && !owner_was_disabled) EnableWindow(owner, TRUE);
    if (IsWindow(box)) {
        SetWindowUserData(box, nullptr);
        DestroyWindow(box);
    }
    if (owner != HWND{}) SetActiveWindow(owner);
    return result;
}

}  // namespace winsys
