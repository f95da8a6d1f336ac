#include "winsys/accessibility/desktop.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "winsys/accessibility/plugin.h"
#include "winsys/accessibility/status.h"
#include "winsys/winsys.h"

namespace winsys::accessibility {
namespace {

class DesktopAccessibility final : public AccessibilityProvider {
public:
    ~DesktopAccessibility() override { stop_watching(); }

    void start(Backend& backend, std::string_view app_name) override {
        m_app_name = app_name;
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address || !*address) return;
        const std::optional<BusSocket> socket = bus_socket(address);
        if (!socket) return trace("the session bus's address names no transport this program speaks");
        std::string error;
        m_watch = StatusWatch::connect(*socket, error);
        if (!m_watch) return trace(error);
        m_backend = &backend;
        backend.add_poll_source(*m_watch);
    }

    bool asked() override {
        if (m_watch && m_watch->failure()) {
            trace("the accessibility status is unknown: " + *m_watch->failure());
            stop_watching();
        }
        return m_watch && m_watch->enabled();
    }

    std::unique_ptr<Accessibility> load(std::string_view app_name, AccessibilityHost& host,
                                        Backend& backend) override {
        stop_watching();
        std::string error;
        auto loaded = load_plugin(plugin_paths(GetModuleFileName()), app_name, host, backend, error);
        if (!loaded) trace("accessibility is asked for, but the plug-in cannot be had: " + error);
        return loaded;
    }

private:
    void stop_watching() {
        if (m_watch && m_backend) m_backend->remove_poll_source(*m_watch);
        m_watch.reset();
    }

    // A failure is told once, as the program goes on without accessibility.
    void trace(const std::string& what) {
        if (std::exchange(m_traced, true)) return;
        std::fprintf(stderr, "%s: %s\n", m_app_name.c_str(), what.c_str());
    }

    std::unique_ptr<StatusWatch> m_watch;
    Backend* m_backend = nullptr;
    std::string m_app_name;
    bool m_traced = false;
};

}  // namespace

std::unique_ptr<AccessibilityProvider> desktop_accessibility() { return std::make_unique<DesktopAccessibility>(); }

}  // namespace winsys::accessibility
