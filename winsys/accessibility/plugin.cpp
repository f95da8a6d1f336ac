#include "winsys/accessibility/plugin.h"

#include <dlfcn.h>

#include <array>
#include <utility>

#include "winsys/accessibility/plugin_abi.h"

namespace winsys::accessibility {
namespace {

constexpr std::string_view kPluginFile = "libvexmor-atk.so";

struct LibraryClose {
    void operator()(void* handle) const { dlclose(handle); }
};
using Library = std::unique_ptr<void, LibraryClose>;

vexmor_a11y_text c_text(const std::string& s) { return {s.data(), s.size()}; }
vexmor_a11y_rect c_rect(const gfx::Rect& r) { return {r.left, r.top, r.width(), r.height()}; }

class Plugin final : public Accessibility, private PollSource {
public:
    Plugin(Library library, const vexmor_a11y_plugin& entry, AccessibilityHost& host, Backend& backend)
        : m_library(std::move(library)), m_entry(entry), m_host(host), m_backend(backend) {}

    ~Plugin() override {
        if (!m_instance) return;
        m_backend.remove_poll_source(*this);
        m_entry.close(m_instance);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool open(std::string_view app_name, std::string& error) {
        std::array<char, 256> why{};
        const std::string name(app_name);
        m_instance = m_entry.open(c_text(name), &m_c_host, why.data(), why.size());
        if (!m_instance) {
            error = why.data();
            return false;
        }
        m_backend.add_poll_source(*this);
        return true;
    }

    void window_changed(const AccessibleWindow& w) override {
        std::vector<vexmor_a11y_label> labels;
        labels.reserve(w.labels.size());
        for (const AccessibleLabel& l : w.labels) labels.push_back({c_text(l.text), c_rect(l.extents)});
        vexmor_a11y_button button{};
        if (w.button) {
            button = {c_text(w.button->name), c_rect(w.button->extents),
                      (w.button->focused ? VEXMOR_A11Y_BUTTON_FOCUSED : 0u) |
                          (w.button->is_default ? VEXMOR_A11Y_BUTTON_DEFAULT : 0u)};
        }
        const std::uint32_t flags = (w.active ? VEXMOR_A11Y_ACTIVE : 0u) | (w.modal ? VEXMOR_A11Y_MODAL : 0u) |
                                    (w.enabled ? VEXMOR_A11Y_ENABLED : 0u);
        const vexmor_a11y_window c{w.id,
                                   w.role == AccessibleRole::Alert ? VEXMOR_A11Y_ALERT : VEXMOR_A11Y_FRAME,
                                   c_text(w.title),
                                   c_rect(w.extents),
                                   flags,
                                   labels.data(),
                                   labels.size(),
                                   w.button ? &button : nullptr};
        m_entry.window_changed(m_instance, &c);
    }

    void window_removed(AccessibleId id) override { m_entry.window_removed(m_instance, id); }

private:
    void prepare(std::vector<pollfd>& fds, int& timeout_ms) override {
        const pollfd* mine = nullptr;
        std::size_t count = 0;
        int timeout = -1;
        m_entry.prepare(m_instance, &mine, &count, &timeout);
        fds.insert(fds.end(), mine, mine + count);
        lower_timeout(timeout_ms, timeout);
    }

    bool dispatch(std::span<const pollfd> fds) override {
        m_entry.dispatch(m_instance, fds.data(), fds.size());
        return std::exchange(m_clicked, false);
    }

    static void on_click(void* context, std::uint32_t window) {
        auto& self = *static_cast<Plugin*>(context);
        self.m_host.click(window);
        self.m_clicked = true;
    }

    Library m_library;  // the entry's code: it goes last
    const vexmor_a11y_plugin& m_entry;
    AccessibilityHost& m_host;
    Backend& m_backend;
    const vexmor_a11y_host m_c_host{this, &Plugin::on_click};
    void* m_instance = nullptr;
    bool m_clicked = false;  // the host was asked for something in this dispatch
};

}  // namespace

std::vector<std::string> plugin_paths(std::string_view executable) {
    const std::size_t slash = executable.rfind('/');
    const std::string folder(slash == std::string_view::npos ? "." : executable.substr(0, slash));
    return {folder + "/" + std::string(kPluginFile),
            folder + "/" + VEXMOR_PLUGIN_DIR_FROM_BIN + "/" + std::string(kPluginFile)};
}

std::unique_ptr<Accessibility> load_plugin(const std::vector<std::string>& paths, std::string_view app_name,
                                           AccessibilityHost& host, Backend& backend, std::string& error) {
    for (const std::string& path : paths) {
        Library library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (!library) {
            error = dlerror();
            continue;
        }
        auto entry = reinterpret_cast<vexmor_a11y_entry>(dlsym(library.get(), VEXMOR_A11Y_ENTRY));
        const vexmor_a11y_plugin* plugin = entry ? entry() : nullptr;
        if (!plugin || plugin->abi_version != VEXMOR_A11Y_ABI_VERSION) {
            error = path + " is not a plug-in of this program's version";
            return nullptr;
        }
        auto loaded = std::make_unique<Plugin>(std::move(library), *plugin, host, backend);
        if (!loaded->open(app_name, error)) return nullptr;
        return loaded;
    }
    return nullptr;
}

}  // namespace winsys::accessibility
