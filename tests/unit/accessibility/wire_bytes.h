#pragma once

// D-Bus messages built byte by byte, in either order, for the tests of what reads them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wire_bytes {

struct Bytes {
    bool big_endian = false;
    std::vector<std::uint8_t> data;

    Bytes& y(std::uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& pad(std::size_t n) {
        while (data.size() % n) data.push_back(0);
        return *this;
    }
    Bytes& u(std::uint32_t v) {
        pad(4);
        for (int i = 0; i < 4; ++i) y(static_cast<std::uint8_t>(v >> (big_endian ? 24 - 8 * i : 8 * i)));
        return *this;
    }
    Bytes& raw(std::string_view s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& s(std::string_view v) { return u(static_cast<std::uint32_t>(v.size())).raw(v).y(0); }
    Bytes& g(std::string_view v) { return y(static_cast<std::uint8_t>(v.size())).raw(v).y(0); }
    // An array: its length, then the elements `fill` writes, aligned to `alignment` first.
    template <typename Fill>
    Bytes& a(std::size_t alignment, Fill fill) {
        u(0);
        const std::size_t length_at = data.size() - 4;
        pad(alignment);
        const std::size_t start = data.size();
        fill(*this);
        const auto length = static_cast<std::uint32_t>(data.size() - start);
        for (int i = 0; i < 4; ++i) {
            data[length_at + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(length >> (big_endian ? 24 - 8 * i : 8 * i));
        }
        return *this;
    }
    // One entry of an a{sv} whose variant holds a boolean.
    Bytes& bool_property(std::string_view name, bool value) { return pad(8).s(name).g("b").u(value ? 1 : 0); }
};

struct Field {
    std::uint8_t code;
    std::string type;  // "s", "o", "g" or "u"
    std::string text;
    std::uint32_t number = 0;
};

// A whole message: the header with its fields, then the body, its length counted.
inline std::vector<std::uint8_t> message(std::uint8_t type, std::uint32_t serial, const std::vector<Field>& fields,
                                         const Bytes& body, bool big_endian = false, std::uint8_t flags = 0) {
    Bytes m{big_endian, {}};
    m.y(big_endian ? 'B' : 'l').y(type).y(flags).y(1).u(static_cast<std::uint32_t>(body.data.size())).u(serial);
    m.a(8, [&](Bytes& b) {
        for (const Field& f : fields) {
            b.pad(8).y(f.code).g(f.type);
            if (f.type == "u") {
                b.u(f.number);
            } else if (f.type == "g") {
                b.g(f.text);
            } else {
                b.s(f.text);
            }
        }
    });
    m.pad(8);
    m.data.insert(m.data.end(), body.data.begin(), body.data.end());
    return m.data;
}

inline constexpr std::uint8_t kCall = 1, kReturn = 2, kError = 3, kSignal = 4;
inline constexpr std::uint8_t kPath = 1, kInterface = 2, kMember = 3, kErrorName = 4, kReplySerial = 5,
                              kDestination = 6, kSender = 7, kSignature = 8;

}  // namespace wire_bytes
