#include "winsys/x11/desktop_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "winsys/backend.h"

namespace winsys::x11 {
namespace {

constexpr double kProgramDpi = 96;  // the density the program's pixels are drawn for

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The value of the resource named Xft.dpi, as desktops write it: a line "Xft.dpi: value", the
// last one counting. Xlib's resource manager would read the whole database the same way, but its
// first parse loads Xlib's locale tables from disk, which would hold up the first frame.
std::optional<std::string_view> xft_dpi(std::string_view resources) {
    std::optional<std::string_view> found;
    while (!resources.empty()) {
        const std::size_t end = std::min(resources.find('\n'), resources.size());
        const std::string_view line = resources.substr(0, end);
        resources.remove_prefix(std::min(end + 1, resources.size()));
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && trimmed(line.substr(0, colon)) == "Xft.dpi") {
            found = trimmed(line.substr(colon + 1));
        }
    }
    return found;
}

int device_scale_for_dpi(std::string_view text) {
    double dpi = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), dpi);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(dpi)) return 1;
    return static_cast<int>(std::clamp(std::floor(dpi / kProgramDpi), 1.0, double{kMaxDeviceScale}));
}

}  // namespace

int device_scale_from_resources(const char* resources) {
    if (!resources) return 1;
    const std::optional<std::string_view> dpi = xft_dpi(resources);
    return dpi ? device_scale_for_dpi(*dpi) : 1;
}

}  // namespace winsys::x11
