// The accessibility plug-in: the program's windows as ATK objects, shown to AT-SPI clients through
// the ATK bridge, with GLib's main context served from the program's own wait.

#include <atk-bridge.h>
#include <atk/atk.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "winsys/accessibility/plugin_abi.h"
#include "winsys/atk/objects.h"

namespace vexmor_atk {
namespace {

// ATK asks for the root through a class function without an argument, so the one application of
// the process is found here while a bridge runs.
AtkObject* g_root = nullptr;

// Copies the text, which is valid only during the call, and gives ATK the closing NUL that the
// plain data need not have.
std::string to_string(vexmor_a11y_text text) { return text.data ? std::string(text.data, text.size) : std::string(); }
Rect to_rect(const vexmor_a11y_rect& r) { return {r.x, r.y, r.width, r.height}; }

// Gives the object the name when it has another; ATK tells clients of the change.
void rename(AtkObject* object, const std::string& name) {
    // The name is null until one is set. Equal names are left alone because window_changed comes
    // for any change of the window, not just its title.
    const gchar* now = atk_object_get_name(object);
    if (!now || name != now) atk_object_set_name(object, name.c_str());
}

// The index is looked up in the parent's list, so the child must be in it: callers emit after
// inserting and before erasing.
void emit_children_changed(Node& parent, const Node& child, bool added) {
    g_signal_emit_by_name(parent.object(), added ? "children-changed::add" : "children-changed::remove",
                          child.index_in_parent(), child.object());
}

// The field is written first, so whatever the notifications run already finds the new value. One
// field can stand for several ATK states, as enabled does for both ENABLED and SENSITIVE.
void set_state(Node& node, bool& field, bool on, std::initializer_list<AtkStateType> states) {
    if (field == on) return;
    field = on;
    for (AtkStateType state : states) atk_object_notify_state_change(node.object(), state, on);
}

// ATK's class functions for the toolkit, in place while the bridge runs.
class ToolkitHooks {
public:
    // The reference keeps the class loaded while its functions are replaced, and the whole struct
    // is copied first so that the destructor can put it back.
    ToolkitHooks() : m_util(ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL))), m_saved(*m_util) {
        m_util->get_root = [] { return g_root; };
        m_util->get_toolkit_name = []() -> const gchar* { return "vexmor"; };
        m_util->get_toolkit_version = []() -> const gchar* { return "1"; };
    }
    ~ToolkitHooks() {
        *m_util = m_saved;
        g_type_class_unref(m_util);
    }
    ToolkitHooks(const ToolkitHooks&) = delete;
    ToolkitHooks& operator=(const ToolkitHooks&) = delete;

private:
    AtkUtilClass* m_util;
    AtkUtilClass m_saved;
};

// GLib's default main context, owned by this thread and iterated one step per wait of the program.
class ContextLoop {
public:
    // Acquiring fails when another thread owns the context. GLib requires ownership for the
    // prepare, query, check and dispatch steps below, so Bridge::start refuses to go on without
    // it.
    ContextLoop() : m_context(g_main_context_default()), m_owned(g_main_context_acquire(m_context)) {}
    ~ContextLoop() {
        if (m_owned) g_main_context_release(m_context);
    }
    ContextLoop(const ContextLoop&) = delete;
    ContextLoop& operator=(const ContextLoop&) = delete;

    bool owned() const { return m_owned; }

    void prepare(const pollfd** fds, std::size_t* count, int* timeout_ms) {
        // The priority found here must be the one given to query and, after the wait, to check, so
        // it is kept in a member.
        g_main_context_prepare(m_context, &m_priority);
        gint timeout = -1;
        for (;;) {
            // Query returns how many descriptors it needs, even when that is more than fit. On the
            // first call the list is empty: if 3 are needed it grows to 3 and the query runs
            // again. Later calls start from the last size and are trimmed when fewer are needed.
            const gint needed = g_main_context_query(m_context, m_priority, &timeout, m_fds.data(),
                                                     static_cast<gint>(m_fds.size()));
            if (static_cast<std::size_t>(needed) <= m_fds.size()) {
                m_fds.resize(static_cast<std::size_t>(needed));
                break;
            }
            m_fds.resize(static_cast<std::size_t>(needed));
        }
        // The caller gets a pointer into m_fds itself, so the list must not be resized until
        // dispatch is done with it.
        static_assert(sizeof(GPollFD) == sizeof(pollfd), "GLib polls struct pollfd on this system");
        *fds = reinterpret_cast<const pollfd*>(m_fds.data());
        *count = m_fds.size();
        *timeout_ms = timeout;
    }

    void dispatch(const pollfd* fds, std::size_t count) {
        for (std::size_t i = 0; i < count && i < m_fds.size(); ++i) m_fds[i].revents = static_cast<gushort>(fds[i].revents);
        // Run even when no descriptor had an event, since timers and idle sources become ready
        // without one.
        if (g_main_context_check(m_context, m_priority, m_fds.data(), static_cast<gint>(m_fds.size()))) {
            g_main_context_dispatch(m_context);
        }
    }

private:
    GMainContext* m_context;
    bool m_owned;
    gint m_priority = 0;
    std::vector<GPollFD> m_fds;
};

// Keeps the tree of application, windows, labels and buttons that ATK clients see, and turns the
// program's window descriptions into changes of it. Only one can run at a time, as the root is a
// global.
class Bridge {
public:
    Bridge(std::string_view app_name, const vexmor_a11y_host& host)
        : m_host(host), m_app(Kind::Application, ATK_ROLE_APPLICATION, nullptr) {
        atk_object_set_name(m_app.object(), std::string(app_name).c_str());
    }
    ~Bridge() {
        // The adaptor is taken down while the nodes, the context and the toolkit functions still
        // exist; members are destroyed only after this body.
        if (m_bridge_up) atk_bridge_adaptor_cleanup();
        g_root = nullptr;
    }
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    bool start(std::string& error) {
        if (!m_loop.owned()) {
            error = "GLib's main context belongs to another thread";
            return false;
        }
        // Set before the adaptor starts, because it asks ATK for the root while starting. If the
        // start fails, open destroys the bridge, which clears the root again.
        g_root = m_app.object();
        m_bridge_up = atk_bridge_adaptor_init(nullptr, nullptr) == 0;
        if (!m_bridge_up) error = "the ATK bridge did not start";
        return m_bridge_up;
    }

    void window_changed(const vexmor_a11y_window& w) {
        // There is no separate call for a new window: an id not seen before creates one.
        auto it = m_windows.find(w.id);
        if (it == m_windows.end()) {
            add_window(w);
            return;
        }
        Node& window = *it->second;
        rename(window.object(), to_string(w.title));
        window.extents = to_rect(w.extents);
        set_state(window, window.enabled, w.flags & VEXMOR_A11Y_ENABLED, {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE});
        update_children(window, w);
        // The test covers the window signal as well as the state, so activate and deactivate are
        // sent only on a real change.
        if (const bool active = w.flags & VEXMOR_A11Y_ACTIVE; active != window.active) {
            set_state(window, window.active, active, {ATK_STATE_ACTIVE});
            g_signal_emit_by_name(window.object(), active ? "activate" : "deactivate");
        }
        // The button takes the focus after its window is active, as a screen reader expects.
        if (Node* button = button_of(window)) {
            set_state(*button, button->focused, w.button->flags & VEXMOR_A11Y_BUTTON_FOCUSED, {ATK_STATE_FOCUSED});
        }
    }

    void window_removed(std::uint32_t id) {
        auto it = m_windows.find(id);
        // An unknown id is normal: the program also reports as removed a window that is hidden and
        // may never have been shown.
        if (it == m_windows.end()) return;
        Node& window = *it->second;
        g_signal_emit_by_name(window.object(), "destroy");
        emit_children_changed(m_app, window, false);
        // The map's pointer goes before the node it points to, which is freed when the
        // application's list drops it. The signals above need the node still in that list.
        m_windows.erase(it);
        std::erase_if(m_app.children, [&](const auto& child) { return child.get() == &window; });
    }

    ContextLoop& loop() { return m_loop; }

private:
    void add_window(const vexmor_a11y_window& w) {
        const bool alert = w.role == VEXMOR_A11Y_ALERT;
        // Each role other than alert is shown as a frame.
        auto node = std::make_unique<Node>(Kind::Window, alert ? ATK_ROLE_ALERT : ATK_ROLE_FRAME, &m_app);
        Node& window = *node;
        atk_object_set_name(window.object(), to_string(w.title).c_str());
        window.extents = to_rect(w.extents);
        window.modal = w.flags & VEXMOR_A11Y_MODAL;
        window.enabled = w.flags & VEXMOR_A11Y_ENABLED;
        // In the list before any signal, so that the window has an index when it is announced. The
        // reference taken above stays good, as only the owning pointer moves.
        m_app.children.push_back(std::move(node));
        m_windows.emplace(w.id, &window);
        update_children(window, w);
        emit_children_changed(m_app, window, true);
        g_signal_emit_by_name(window.object(), "create");
        if (w.flags & VEXMOR_A11Y_ACTIVE) {
            window.active = true;
            g_signal_emit_by_name(window.object(), "activate");
        }
        // Set directly, without the state notification that window_changed sends for a later
        // change of focus.
        if (Node* button = button_of(window)) button->focused = w.button->flags & VEXMOR_A11Y_BUTTON_FOCUSED;
    }

    // A window has at most one button node, since update_children adds one only when this finds
    // none.
    static Node* button_of(Node& window) {
        for (const auto& child : window.children) {
            if (child->kind() == Kind::Button) return child.get();
        }
        return nullptr;
    }

    // Labels whose texts stay are moved in place; other texts replace them all, and the button
    // stays last.
    void update_children(Node& window, const vexmor_a11y_window& w) {
        std::vector<Node*> labels;
        for (const auto& child : window.children) {
            if (child->kind() == Kind::Label) labels.push_back(child.get());
        }
        // Counts are compared first, so the index below fits both lists. If "Save?" and "Sure?"
        // only move, their extents are updated and no signal is sent; if one text differs, both
        // labels are removed and made anew.
        bool same = labels.size() == w.label_count;
        for (std::size_t i = 0; same && i < labels.size(); ++i) same = labels[i]->text == to_string(w.labels[i].text);
        if (same) {
            for (std::size_t i = 0; i < labels.size(); ++i) labels[i]->extents = to_rect(w.labels[i].extents);
        } else {
            replace_labels(window, w);
        }
        Node* button = button_of(window);
        if (w.button && !button) {
            auto node = std::make_unique<Node>(Kind::Button, ATK_ROLE_PUSH_BUTTON, &window);
            const std::uint32_t id = w.id;
            // The id is captured by value because the description ends with this call. The bridge
            // pointer lasts as long as the lambda, whose node the bridge owns.
            node->click = [this, id] { m_host.click(m_host.context, id); };
            node->is_default = w.button->flags & VEXMOR_A11Y_BUTTON_DEFAULT;
            button = node.get();
            window.children.push_back(std::move(node));
            emit_children_changed(window, *button, true);
        }
        if (button && w.button) {
            rename(button->object(), to_string(w.button->name));
            button->extents = to_rect(w.button->extents);
        }
    }

    void replace_labels(Node& window, const vexmor_a11y_window& w) {
        // Relies on the labels standing before the button: the loop stops at the first child that
        // is not a label. Each one is announced as removed while still at index 0.
        while (!window.children.empty() && window.children.front()->kind() == Kind::Label) {
            emit_children_changed(window, *window.children.front(), false);
            window.children.erase(window.children.begin());
        }
        for (std::size_t i = 0; i < w.label_count; ++i) {
            auto label = std::make_unique<Node>(Kind::Label, ATK_ROLE_LABEL, &window);
            label->text = to_string(w.labels[i].text);
            label->extents = to_rect(w.labels[i].extents);
            // Named before it is announced, so a client told of the new child can read its text at
            // once.
            atk_object_set_name(label->object(), label->text.c_str());
            Node& added = *label;
            // Inserting at i keeps the order and pushes the button back: with two labels it moves
            // from 0 to 1, then to 2.
            window.children.insert(window.children.begin() + static_cast<std::ptrdiff_t>(i), std::move(label));
            emit_children_changed(window, added, true);
        }
    }

    // A copy, as the struct passed to open is valid only for that call while clicks come later.
    vexmor_a11y_host m_host;
    // The order of these members matters: they are destroyed from last to first, so the nodes go
    // before the context is released, and ATK's own functions come back last.
    ToolkitHooks m_hooks;
    ContextLoop m_loop;
    Node m_app;
    std::map<std::uint32_t, Node*> m_windows;  // the application's children
    bool m_bridge_up = false;
};

Bridge& bridge(void* instance) { return *static_cast<Bridge*>(instance); }

// On success the caller owns the bridge until it passes it to close. On failure the bridge is
// already destroyed when the reason is written, cut to error_size if it is longer.
void* open(vexmor_a11y_text app_name, const vexmor_a11y_host* host, char* error, std::size_t error_size) {
    std::string why;
    try {
        auto b = std::make_unique<Bridge>(std::string_view(app_name.data, app_name.size), *host);
        if (b->start(why)) return b.release();
    } catch (const std::exception& e) {
        why = e.what();
    }
    std::snprintf(error, error_size, "%s", why.c_str());
    return nullptr;
}

void close(void* instance) { std::unique_ptr<Bridge>(static_cast<Bridge*>(instance)).reset(); }

// What the program passes in is plain data; a failure to allocate ends the call with nothing
// changed, rather than letting an exception cross into the program.
void window_changed(void* instance, const vexmor_a11y_window* window) {
    try {
        bridge(instance).window_changed(*window);
    } catch (...) {
    }
}

void window_removed(void* instance, std::uint32_t id) { bridge(instance).window_removed(id); }

// If the descriptor list cannot grow, this wait gets no descriptors and no timeout from the
// plug-in, and the program's own still apply.
void prepare(void* instance, const pollfd** fds, std::size_t* count, int* timeout_ms) {
    try {
        bridge(instance).loop().prepare(fds, count, timeout_ms);
    } catch (...) {
        *fds = nullptr;
        *count = 0;
        *timeout_ms = -1;
    }
}

void dispatch(void* instance, const pollfd* fds, std::size_t count) { bridge(instance).loop().dispatch(fds, count); }

// Filled by position, so the order must follow the struct in plugin_abi.h. It is static, so the
// pointer handed out stays valid while the plug-in is loaded.
constexpr vexmor_a11y_plugin kPlugin{VEXMOR_A11Y_ABI_VERSION, open,    close, window_changed,
                                     window_removed,          prepare, dispatch};

}  // namespace
}  // namespace vexmor_atk

// The name must stay equal to VEXMOR_A11Y_ENTRY. C linkage keeps it unmangled for a lookup by
// name, and the attribute exports it even in a build that hides symbols by default.
extern "C" __attribute__((visibility("default"))) const vexmor_a11y_plugin* vexmor_a11y_plugin_entry() {
    return &vexmor_atk::kPlugin;
}
