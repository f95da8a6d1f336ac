#pragma once

// The D-Bus wire format, as far as the accessibility status check needs it: method calls with
// string arguments written, and any message read back with its header fields and a reader of its
// body. What is read comes from other processes: every length, offset, signature and nesting is
// checked against the bytes there are, and a message that breaks a rule of the format is refused.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace winsys::dbus {

enum class MessageType : std::uint8_t { MethodCall = 1, MethodReturn = 2, Error = 3, Signal = 4 };

inline constexpr std::uint8_t kNoAutoStart = 0x2;  // a call that starts no service for its name
// The largest message read; the bus allows larger ones, which the status check never needs.
inline constexpr std::size_t kMaxMessage = 1 << 20;

struct Call {
    std::uint32_t serial = 0;
    std::string_view destination{};
    std::string_view path{};
    std::string_view interface{};
    std::string_view member{};
    std::vector<std::string_view> arguments{};  // strings, each of D-Bus type "s"
    std::uint8_t flags = 0;
};
// A method call in little-endian order.
std::vector<std::uint8_t> encode(const Call& call);

struct Message {
    MessageType type = MessageType::Signal;
    std::uint8_t flags = 0;
    std::uint32_t serial = 0;
    bool big_endian = false;
    std::string path, interface, member, error_name, destination, sender, signature;
    std::optional<std::uint32_t> reply_serial;
    std::vector<std::uint8_t> body;
};

// How long the message that `data` begins with is, once its first 16 bytes are in: 0 when fewer
// are, none when they cannot begin a message that can be read (kMaxMessage at most).
std::optional<std::size_t> message_size(std::span<const std::uint8_t> data);
// The one message `data` holds exactly; none when it breaks the format.
std::optional<Message> parse(std::span<const std::uint8_t> data);

// Values read one after another from a message's bytes, each aligned as the format asks (padding
// zero), none past the end. Offsets count from the message's start, as alignment does.
class Reader {
public:
    Reader(std::span<const std::uint8_t> data, bool big_endian, std::size_t at = 0)
        : m_data(data), m_at(at), m_big_endian(big_endian) {}

    bool align(std::size_t n);
    std::optional<std::uint8_t> u8();
    std::optional<std::uint32_t> u32();
    std::optional<bool> boolean();
    std::optional<std::string_view> string();     // "s" and "o"
    std::optional<std::string_view> signature();  // "g"
    // Skips one value of `type`, a single complete type.
    bool skip(std::string_view type, int depth = 0);
    std::size_t at() const { return m_at; }
    std::size_t size() const { return m_data.size(); }

private:
    std::optional<std::string_view> bytes_then_nul(std::size_t size);

    std::span<const std::uint8_t> m_data;
    std::size_t m_at;
    bool m_big_endian;
};

// The length of the single complete type that `signature` begins with; none when it begins with
// none, or nests deeper than the format allows.
std::optional<std::size_t> complete_type(std::string_view signature, int depth = 0, bool in_array = false);

// A body read in the order of its signature.
class BodyReader {
public:
    explicit BodyReader(const Message& message)
        : m_reader(message.body, message.big_endian), m_signature(message.signature) {}

    std::optional<std::string> string();  // "s" or "o"
    // "a{sv}", with each variant that holds a boolean ("b") kept and every other value skipped.
    std::optional<std::map<std::string, bool>> boolean_properties();
    // "as"
    std::optional<std::vector<std::string>> strings();

private:
    // The signature goes on with `expected`, which it then leaves behind.
    bool take(std::string_view expected);

    Reader m_reader;
    std::string_view m_signature;
};

}  // namespace winsys::dbus
