// Arbitrary bytes, as a peer on the session bus could send them, for the status check's reading
// of the D-Bus wire format: the message's size, the message, and each body reader on it. Nothing
// may read outside the bytes, and what is read stays within what the format allows.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "winsys/accessibility/dbus_wire.h"

using namespace winsys::dbus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<std::size_t> whole = message_size(bytes);
    if (whole && *whole > kMaxMessage) std::abort();
    // The input as one message, and as the first of several.
    for (std::span<const std::uint8_t> part : {bytes, bytes.first(whole && *whole <= size ? *whole : 0)}) {
        const std::optional<Message> m = parse(part);
        if (!m) continue;
        if (m->body.size() > part.size()) std::abort();
        BodyReader strings(*m);
        while (strings.string()) {
        }
        BodyReader properties(*m);
        static_cast<void>(properties.boolean_properties());
        BodyReader lists(*m);
        static_cast<void>(lists.strings());
    }
    std::string_view signature(reinterpret_cast<const char*>(data), size);
    if (const auto n = complete_type(signature); n && (*n == 0 || *n > size)) std::abort();
    return 0;
}
