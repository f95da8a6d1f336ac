#include "winsys/system_font.h"

#include <sys/resource.h>
#include <unistd.h>

namespace winsys {
namespace {

// Low, not the lowest: on a machine busy with other work the load still gets its turns.
constexpr int kLoadingNiceness = 10;

}  // namespace

SystemFont::SystemFont(gfx::Font font) : m_font(std::move(font)) {}

SystemFont::SystemFont(std::future<Loaded> loading) : m_loading(std::move(loading)) {}

SystemFont SystemFont::load_in_background() {
    return SystemFont(std::async(std::launch::async, [] {
        // At a low priority: where threads share few CPUs, one of equal priority holds the CPU
        // when a reply from the display wakes the main thread, and each round trip of the start-up
        // then waits for it. The font is wanted only at the first paint, which comes well after.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLoadingNiceness);
        Loaded loaded;
        loaded.font = gfx::Font::load_system_font(loaded.error);
        return loaded;
    }));
}

const gfx::Font* SystemFont::get() {
    if (m_loading.valid()) {
        Loaded loaded = m_loading.get();
        m_font = std::move(loaded.font);
        m_error = std::move(loaded.error);
    }
    return m_font ? &*m_font : nullptr;
}

}  // namespace winsys
