#include "winsys/accessibility/dbus_wire.h"

#include <algorithm>
#include <cstring>

namespace winsys::dbus {
namespace {

constexpr int kMaxDepth = 64;  // arrays, structs and variants together, as the format bounds them
constexpr std::size_t kFixedHeader = 16;

enum Field : std::uint8_t {
    kPath = 1,
    kInterface = 2,
    kMember = 3,
    kErrorName = 4,
    kReplySerial = 5,
    kDestination = 6,
    kSender = 7,
    kSignature = 8,
    kUnixFds = 9,
};

constexpr std::string_view kBasic = "ybnqiuxtdsogh";

std::size_t alignment_of(char type) {
    switch (type) {
        case 'n':
        case 'q': return 2;
        case 'b':
        case 'i':
        case 'u':
        case 'h':
        case 's':
        case 'o':
        case 'a': return 4;
        case 'x':
        case 't':
        case 'd':
        case '(':
        case '{': return 8;
        default: return 1;  // y, g, v
    }
}

std::size_t padded(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

std::uint32_t read_u32(std::span<const std::uint8_t> data, std::size_t at, bool big_endian) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t byte = big_endian ? at + static_cast<std::size_t>(i) : at + 3 - static_cast<std::size_t>(i);
        v = (v << 8) | data[byte];
    }
    return v;
}

class Writer {
public:
    void pad(std::size_t to) { m_out.resize(padded(m_out.size(), to), 0); }
    void u8(std::uint8_t v) { m_out.push_back(v); }
    void u32(std::uint32_t v) {
        pad(4);
        for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void put_u32(std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) m_out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void string(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        m_out.insert(m_out.end(), s.begin(), s.end());
        m_out.push_back(0);
    }
    void signature(std::string_view s) {
        u8(static_cast<std::uint8_t>(s.size()));
        m_out.insert(m_out.end(), s.begin(), s.end());
        m_out.push_back(0);
    }
    // A header field: (code, variant of one string-like value).
    void field(std::uint8_t code, std::string_view type, std::string_view value) {
        pad(8);
        u8(code);
        signature(type);
        if (type == "g") {
            signature(value);
        } else {
            string(value);
        }
    }
    std::size_t size() const { return m_out.size(); }
    std::vector<std::uint8_t> take() { return std::move(m_out); }

private:
    std::vector<std::uint8_t> m_out;
};

// A header field's value, of the type its code asks for.
bool read_field(Reader& r, std::uint8_t code, std::string_view type, Message& m) {
    const auto text = [&](std::string& into, std::string_view want) {
        if (type != want) return false;
        const auto s = want == "g" ? r.signature() : r.string();
        if (!s) return false;
        into = *s;
        return true;
    };
    switch (code) {
        case kPath: return text(m.path, "o");
        case kInterface: return text(m.interface, "s");
        case kMember: return text(m.member, "s");
        case kErrorName: return text(m.error_name, "s");
        case kDestination: return text(m.destination, "s");
        case kSender: return text(m.sender, "s");
        case kSignature: return text(m.signature, "g");
        case kReplySerial: {
            if (type != "u") return false;
            m.reply_serial = r.u32();
            return m.reply_serial && *m.reply_serial != 0;
        }
        case kUnixFds: return type == "u" && r.u32();
        default: return r.skip(type);  // a field this reader does not know is ignored
    }
}

bool has_required_fields(const Message& m) {
    switch (m.type) {
        case MessageType::MethodCall: return !m.path.empty() && !m.member.empty();
        case MessageType::MethodReturn: return m.reply_serial.has_value();
        case MessageType::Error: return m.reply_serial.has_value() && !m.error_name.empty();
        case MessageType::Signal: return !m.path.empty() && !m.interface.empty() && !m.member.empty();
    }
    return false;
}

}  // namespace

bool Reader::align(std::size_t n) {
    const std::size_t to = padded(m_at, n);
    if (to > m_data.size()) return false;
    const bool zero = std::all_of(m_data.begin() + static_cast<std::ptrdiff_t>(m_at),
                                  m_data.begin() + static_cast<std::ptrdiff_t>(to), [](std::uint8_t b) { return b == 0; });
    m_at = to;
    return zero;
}

std::optional<std::uint8_t> Reader::u8() {
    if (m_at >= m_data.size()) return std::nullopt;
    return m_data[m_at++];
}

std::optional<std::uint32_t> Reader::u32() {
    if (!align(4) || m_data.size() - m_at < 4) return std::nullopt;
    const std::uint32_t v = read_u32(m_data, m_at, m_big_endian);
    m_at += 4;
    return v;
}

std::optional<bool> Reader::boolean() {
    const auto v = u32();
    if (!v || *v > 1) return std::nullopt;
    return *v == 1;
}

std::optional<std::string_view> Reader::bytes_then_nul(std::size_t size) {
    if (m_data.size() - m_at <= size || m_data[m_at + size] != 0) return std::nullopt;
    const std::string_view s(reinterpret_cast<const char*>(m_data.data() + m_at), size);
    if (s.find('\0') != std::string_view::npos) return std::nullopt;
    m_at += size + 1;
    return s;
}

std::optional<std::string_view> Reader::string() {
    const auto size = u32();
    if (!size) return std::nullopt;
    return bytes_then_nul(*size);
}

std::optional<std::string_view> Reader::signature() {
    const auto size = u8();
    if (!size) return std::nullopt;
    return bytes_then_nul(*size);
}

bool Reader::skip(std::string_view type, int depth) {
    if (depth > kMaxDepth || type.empty()) return false;
    const auto fixed = [&](std::size_t n) {
        if (!align(n) || m_data.size() - m_at < n) return false;
        m_at += n;
        return true;
    };
    switch (type[0]) {
        case 'y': return fixed(1);
        case 'n':
        case 'q': return fixed(2);
        case 'i':
        case 'u':
        case 'h': return fixed(4);
        case 'x':
        case 't':
        case 'd': return fixed(8);
        case 'b': return boolean().has_value();
        case 's':
        case 'o': return string().has_value();
        case 'g': return signature().has_value();
        case 'v': {
            const auto inner = signature();
            return inner && complete_type(*inner, depth + 1) == inner->size() && skip(*inner, depth + 1);
        }
        case 'a': {
            const auto length = u32();
            const std::string_view element = type.substr(1);
            if (!length || *length > kMaxMessage || element.empty() || !align(alignment_of(element[0]))) return false;
            if (m_data.size() - m_at < *length) return false;
            const std::size_t end = m_at + *length;
            while (m_at < end) {
                if (!skip(element, depth + 1)) return false;
            }
            return m_at == end;
        }
        case '(':
        case '{': {
            if (!align(8)) return false;
            const char close = type[0] == '(' ? ')' : '}';
            for (std::size_t i = 1; i < type.size() && type[i] != close;) {
                const auto n = complete_type(type.substr(i), depth + 1);
                if (!n || !skip(type.substr(i, *n), depth + 1)) return false;
                i += *n;
            }
            return true;
        }
        default: return false;
    }
}

std::optional<std::size_t> complete_type(std::string_view s, int depth, bool in_array) {
    if (depth > kMaxDepth || s.empty()) return std::nullopt;
    const char c = s[0];
    if (kBasic.find(c) != std::string_view::npos || c == 'v') return 1;
    if (c == 'a') {
        const auto element = complete_type(s.substr(1), depth + 1, true);
        return element ? std::optional(1 + *element) : std::nullopt;
    }
    if (c == '(') {
        std::size_t i = 1;
        int fields = 0;
        while (i < s.size() && s[i] != ')') {
            const auto n = complete_type(s.substr(i), depth + 1);
            if (!n) return std::nullopt;
            i += *n;
            ++fields;
        }
        if (i >= s.size() || fields == 0) return std::nullopt;
        return i + 1;
    }
    if (c == '{') {
        // A dict entry: only as an array's element, a basic key and one value.
        if (!in_array || s.size() < 4 || kBasic.find(s[1]) == std::string_view::npos) return std::nullopt;
        const auto value = complete_type(s.substr(2), depth + 1);
        if (!value || 2 + *value >= s.size() || s[2 + *value] != '}') return std::nullopt;
        return 3 + *value;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> encode(const Call& call) {
    Writer w;
    w.u8('l');
    w.u8(static_cast<std::uint8_t>(MessageType::MethodCall));
    w.u8(call.flags);
    w.u8(1);
    w.u32(0);  // the body's length, set below
    w.u32(call.serial);
    w.u32(0);  // the fields' length, set below
    const std::size_t fields_start = w.size();
    w.field(kPath, "o", call.path);
    if (!call.destination.empty()) w.field(kDestination, "s", call.destination);
    if (!call.interface.empty()) w.field(kInterface, "s", call.interface);
    w.field(kMember, "s", call.member);
    if (!call.arguments.empty()) w.field(kSignature, "g", std::string(call.arguments.size(), 's'));
    w.put_u32(12, static_cast<std::uint32_t>(w.size() - fields_start));
    w.pad(8);
    const std::size_t body_start = w.size();
    for (std::string_view argument : call.arguments) w.string(argument);
    w.put_u32(4, static_cast<std::uint32_t>(w.size() - body_start));
    return w.take();
}

std::optional<std::size_t> message_size(std::span<const std::uint8_t> data) {
    if (data.size() < kFixedHeader) return 0;
    if ((data[0] != 'l' && data[0] != 'B') || data[3] != 1) return std::nullopt;
    const bool big_endian = data[0] == 'B';
    const std::uint64_t body = read_u32(data, 4, big_endian);
    const std::uint64_t fields = read_u32(data, 12, big_endian);
    const std::uint64_t total = padded(kFixedHeader + fields, 8) + body;
    if (total > kMaxMessage) return std::nullopt;
    return static_cast<std::size_t>(total);
}

std::optional<Message> parse(std::span<const std::uint8_t> data) {
    const auto size = message_size(data);
    if (!size || *size == 0 || *size != data.size()) return std::nullopt;
    Message m;
    m.big_endian = data[0] == 'B';
    if (data[1] < 1 || data[1] > 4) return std::nullopt;
    m.type = static_cast<MessageType>(data[1]);
    m.flags = data[2];
    m.serial = read_u32(data, 8, m.big_endian);
    if (m.serial == 0) return std::nullopt;

    Reader r(data, m.big_endian, 12);
    const auto fields_length = r.u32();
    const std::size_t fields_end = kFixedHeader + *fields_length;  // within data: message_size checked it
    while (r.at() < fields_end) {
        const auto code = (r.align(8) && r.at() < fields_end) ? r.u8() : std::nullopt;
        const auto type = code ? r.signature() : std::nullopt;
        if (!type || complete_type(*type) != type->size() || !read_field(r, *code, *type, m)) return std::nullopt;
    }
    if (r.at() != fields_end || !r.align(8) || !has_required_fields(m)) return std::nullopt;
    m.body.assign(data.begin() + static_cast<std::ptrdiff_t>(r.at()), data.end());
    if (m.body.empty() != m.signature.empty()) return std::nullopt;
    return m;
}

bool BodyReader::take(std::string_view expected) {
    if (!m_signature.starts_with(expected)) return false;
    m_signature.remove_prefix(expected.size());
    return true;
}

std::optional<std::string> BodyReader::string() {
    if (!take("s") && !take("o")) return std::nullopt;
    const auto s = m_reader.string();
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<std::map<std::string, bool>> BodyReader::boolean_properties() {
    if (!take("a{sv}")) return std::nullopt;
    const auto length = m_reader.u32();
    if (!length || !m_reader.align(8) || m_reader.size() - m_reader.at() < *length) return std::nullopt;
    const std::size_t end = m_reader.at() + *length;
    std::map<std::string, bool> properties;
    while (m_reader.at() < end) {
        const auto name = m_reader.align(8) ? m_reader.string() : std::nullopt;
        const auto type = name ? m_reader.signature() : std::nullopt;
        if (!type || complete_type(*type) != type->size()) return std::nullopt;
        if (*type == "b") {
            const auto value = m_reader.boolean();
            if (!value) return std::nullopt;
            properties[std::string(*name)] = *value;
        } else if (!m_reader.skip(*type, 1)) {
            return std::nullopt;
        }
    }
    if (m_reader.at() != end) return std::nullopt;
    return properties;
}

std::optional<std::vector<std::string>> BodyReader::strings() {
    if (!take("as")) return std::nullopt;
    const auto length = m_reader.u32();
    if (!length || m_reader.size() - m_reader.at() < *length) return std::nullopt;
    const std::size_t end = m_reader.at() + *length;
    std::vector<std::string> out;
    while (m_reader.at() < end) {
        const auto s = m_reader.string();
        if (!s) return std::nullopt;
        out.emplace_back(*s);
    }
    if (m_reader.at() != end) return std::nullopt;
    return out;
}

}  // namespace winsys::dbus
