// The D-Bus wire format as the status check writes and reads it: good messages in either byte
// order, and a table of messages that break the format, each refused.

#include "winsys/accessibility/dbus_wire.h"

#include <gtest/gtest.h>

#include <functional>

#include "wire_bytes.h"

namespace {

using namespace winsys::dbus;
using namespace wire_bytes;

// A reply to GetAll: two booleans among values of other types, which are skipped.
Bytes status_properties(bool big_endian) {
    Bytes body{big_endian, {}};
    body.a(8, [](Bytes& b) {
        b.bool_property("IsEnabled", true);
        b.pad(8).s("Name").g("s").s("at-spi");
        b.pad(8).s("Sizes").g("ai").a(4, [](Bytes& ints) { ints.u(1).u(2); });
        b.pad(8).s("Pair").g("(yt)").pad(8).y(7).pad(8).u(1).u(0);
        b.pad(8).s("Boxed").g("v").g("b").u(1);
        b.bool_property("ScreenReaderEnabled", false);
    });
    return body;
}

std::vector<std::uint8_t> status_reply(bool big_endian = false) {
    return message(kReturn, 9, {{kReplySerial, "u", "", 4}, {kSender, "s", ":1.2"}, {kSignature, "g", "a{sv}"}},
                   status_properties(big_endian), big_endian);
}

TEST(DbusWire, AReplyInEitherByteOrderGivesItsBooleansAndSkipsTheRest) {
    for (bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        const std::vector<std::uint8_t> bytes = status_reply(big_endian);
        EXPECT_EQ(message_size(bytes), bytes.size());
        const std::optional<Message> m = parse(bytes);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, MessageType::MethodReturn);
        EXPECT_EQ(m->serial, 9u);
        EXPECT_EQ(m->reply_serial, 4u);
        EXPECT_EQ(m->sender, ":1.2");
        BodyReader body(*m);
        const auto properties = body.boolean_properties();
        ASSERT_TRUE(properties);
        EXPECT_EQ(*properties, (std::map<std::string, bool>{{"IsEnabled", true}, {"ScreenReaderEnabled", false}}));
    }
}

TEST(DbusWire, ASignalGivesItsStringsPropertiesAndInvalidatedNames) {
    Bytes body;
    body.s("org.a11y.Status").a(8, [](Bytes& b) { b.bool_property("IsEnabled", true); }).a(4, [](Bytes& b) {
        b.s("ScreenReaderEnabled");
    });
    // A field of a code this reader does not know is skipped.
    const auto bytes = message(kSignal, 3,
                               {{kPath, "o", "/org/a11y/bus"},
                                {kInterface, "s", "org.freedesktop.DBus.Properties"},
                                {200, "s", "unknown"},
                                {kMember, "s", "PropertiesChanged"},
                                {kSignature, "g", "sa{sv}as"}},
                               body);
    const std::optional<Message> m = parse(bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->member, "PropertiesChanged");
    BodyReader reader(*m);
    EXPECT_EQ(reader.string(), "org.a11y.Status");
    EXPECT_EQ(reader.boolean_properties(), (std::map<std::string, bool>{{"IsEnabled", true}}));
    EXPECT_EQ(reader.strings(), (std::vector<std::string>{"ScreenReaderEnabled"}));
    EXPECT_FALSE(reader.string()) << "read past the signature";
}

TEST(DbusWire, AnEncodedCallReadsBackWithItsFieldsFlagsAndArguments) {
    const std::vector<std::uint8_t> bytes = encode({.serial = 7,
                                                    .destination = "org.a11y.Bus",
                                                    .path = "/org/a11y/bus",
                                                    .interface = "org.freedesktop.DBus.Properties",
                                                    .member = "Get",
                                                    .arguments = {"org.a11y.Status", "IsEnabled"},
                                                    .flags = kNoAutoStart});
    const std::optional<Message> m = parse(bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, MessageType::MethodCall);
    EXPECT_EQ(m->serial, 7u);
    EXPECT_EQ(m->flags, kNoAutoStart);
    EXPECT_EQ(m->destination, "org.a11y.Bus");
    EXPECT_EQ(m->path, "/org/a11y/bus");
    EXPECT_EQ(m->interface, "org.freedesktop.DBus.Properties");
    EXPECT_EQ(m->member, "Get");
    EXPECT_EQ(m->signature, "ss");
    BodyReader body(*m);
    EXPECT_EQ(body.string(), "org.a11y.Status");
    EXPECT_EQ(body.string(), "IsEnabled");
    // A call without arguments has no body.
    const std::optional<Message> hello = parse(encode({.serial = 1, .path = "/", .member = "Hello"}));
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->body.empty());
}

TEST(DbusWire, EveryCutOfAMessageIsIncompleteAndRefused) {
    const std::vector<std::uint8_t> bytes = status_reply();
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::span<const std::uint8_t> cut(bytes.data(), n);
        EXPECT_TRUE(n < 16 ? message_size(cut) == 0u : message_size(cut) == bytes.size()) << n;
        EXPECT_FALSE(parse(cut)) << n;
    }
}

struct Malformed {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
};

std::vector<std::uint8_t> reply_with(const std::vector<Field>& fields, const Bytes& body) {
    return message(kReturn, 9, fields, body);
}

std::vector<std::uint8_t> changed(std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> b = status_reply();
    b.at(at) = value;
    return b;
}

const Field kToFour{kReplySerial, "u", "", 4};

TEST(DbusWire, MessagesThatBreakTheFormatAreRefused) {
    const std::vector<Malformed> cases = {
        {"an unknown byte order", [] { return changed(0, 'x'); }},
        {"a type of none", [] { return changed(1, 0); }},
        {"an unknown type", [] { return changed(1, 9); }},
        {"protocol version 2", [] { return changed(3, 2); }},
        {"serial 0", [] { return message(kReturn, 0, {kToFour}, {}); }},
        {"a reply serial given as a string", [] { return reply_with({{kReplySerial, "s", "4"}}, {}); }},
        {"a reply without its reply serial", [] { return reply_with({{kSender, "s", ":1.2"}}, {}); }},
        {"an error without its name", [] { return message(kError, 9, {kToFour}, {}); }},
        {"a signal without its member",
         [] { return message(kSignal, 9, {{kPath, "o", "/"}, {kInterface, "s", "a.b"}}, {}); }},
        {"a field of two types", [] { return reply_with({kToFour, {200, "ss", "x"}}, {}); }},
        {"a string without its NUL",
         [] {
             auto b = reply_with({kToFour, {kSender, "s", ":1.2"}}, {});
             b.at(36) = 'x';  // the NUL after ":1.2", which begins at 32
             return b;
         }},
        {"a NUL inside a string", [] { return reply_with({kToFour, {kSender, "s", std::string(":1\0.2", 5)}}, {}); }},
        {"padding that is not zero",
         [] {
             auto b = reply_with({{kSender, "s", ":1"}, kToFour}, {});
             b.at(16 + 4 + 4 + 3) = 1;  // between the sender and the next field
             return b;
         }},
        {"a body without a signature", [] { return reply_with({kToFour}, Bytes{}.u(1)); }},
        {"a signature without a body", [] { return reply_with({kToFour, {kSignature, "g", "u"}}, {}); }},
        {"a body longer than the bytes", [] { auto b = status_reply(); b.pop_back(); return b; }},
        {"a message over the size read",
         [] {
             auto b = status_reply();
             b.at(6) = 0x20;  // the body's length, beyond a MiB
             return b;
         }},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = c.bytes();
        EXPECT_FALSE(parse(bytes));
    }
}

TEST(DbusWire, BodiesThatBreakTheFormatAreRefused) {
    struct Body {
        const char* name;
        std::function<void(Bytes&)> entries;
    };
    const std::vector<Body> cases = {
        {"a boolean of 2", [](Bytes& b) { b.pad(8).s("IsEnabled").g("b").u(2); }},
        {"a variant of two types", [](Bytes& b) { b.pad(8).s("X").g("ii").u(1).u(2); }},
        {"a variant of an empty struct", [](Bytes& b) { b.pad(8).s("X").g("()"); }},
        {"a variant of an unknown type", [](Bytes& b) { b.pad(8).s("X").g("z").u(0); }},
        {"variants nested beyond the bound",
         [](Bytes& b) {
             b.pad(8).s("X");
             for (int i = 0; i < 70; ++i) b.g("v");
             b.g("b").u(1);
         }},
        {"an inner array past its end", [](Bytes& b) { b.pad(8).s("X").g("ai").u(400).u(1); }},
        {"a dict entry outside an array", [](Bytes& b) { b.pad(8).s("X").g("{sv}"); }},
    };
    for (const Body& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes body;
        body.a(8, c.entries);
        const std::optional<Message> m = parse(reply_with({kToFour, {kSignature, "g", "a{sv}"}}, body));
        ASSERT_TRUE(m) << "the header is sound";
        BodyReader reader(*m);
        EXPECT_FALSE(reader.boolean_properties());
    }
}

TEST(DbusWire, CompleteTypesAreMeasuredAndBrokenOnesRefused) {
    struct Case {
        std::string signature;
        std::optional<std::size_t> length;
    };
    const std::vector<Case> cases = {
        {"i", 1},          {"sv", 1},        {"a{sv}", 5},     {"a(yv)", 5},          {"(ia{sv})", 8},
        {"aai", 3},        {"{sv}", {}},     {"a{vs}", {}},    {"a{sss}", {}},        {"(", {}},
        {"()", {}},        {"(i", {}},       {"a", {}},        {"z", {}},             {"", {}},
        {std::string(70, 'a') + "i", {}},    {std::string(40, 'a') + "i", 41},
    };
    for (const Case& c : cases) EXPECT_EQ(complete_type(c.signature), c.length) << c.signature;
}

}  // namespace
