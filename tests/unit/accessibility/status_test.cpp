// The status check against a bus the test plays on a socket of its own: what the program sends,
// and what each answer and signal of the bus makes of the status.

#include "winsys/accessibility/status.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "wire_bytes.h"

namespace {

using namespace winsys::accessibility;
using namespace wire_bytes;
namespace dbus = winsys::dbus;

TEST(BusAddress, TheFirstUnixSocketOfTheAddressIsTaken) {
    struct Case {
        std::string address;
        std::optional<BusSocket> socket;
    };
    const std::vector<Case> cases = {
        {"unix:path=/run/user/1000/bus", BusSocket{"/run/user/1000/bus", false}},
        {"unix:abstract=/tmp/dbus-x,guid=1234", BusSocket{"/tmp/dbus-x", true}},
        {"unix:guid=1234,path=/a%20b%2cc", BusSocket{"/a b,c", false}},
        {"tcp:host=localhost,port=1;unix:path=/second", BusSocket{"/second", false}},
        {"unix:tmpdir=/tmp", std::nullopt},
        {"unixexec:path=/bin/sh", std::nullopt},
        {"unix:path=", std::nullopt},
        {"unix:path=/bad%zz", std::nullopt},
        {"unix:path=/cut%2", std::nullopt},
        {"", std::nullopt},
        {"unix:path=/" + std::string(200, 'x'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(bus_socket(c.address), c.socket) << c.address;
}

// A listening socket in the abstract namespace, named for this process, and the watch connected
// to it; the test speaks for the bus on the accepted end.
class FakeBus {
public:
    FakeBus() {
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "vexmor-status-test-" + std::to_string(getpid()) + "-" + std::to_string(++s_count);
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(listen(m_listener, 1), 0);
        std::string error;
        watch = StatusWatch::connect({name, true}, error);
        EXPECT_TRUE(watch) << error;
        m_peer = accept(m_listener, nullptr, nullptr);
    }
    ~FakeBus() {
        close(m_peer);
        close(m_listener);
    }
    FakeBus(const FakeBus&) = delete;
    FakeBus& operator=(const FakeBus&) = delete;

    // What the program sent since the last call.
    std::vector<std::uint8_t> sent() {
        std::vector<std::uint8_t> out;
        pollfd fd{m_peer, POLLIN, 0};
        while (poll(&fd, 1, 20) > 0) {
            std::uint8_t buffer[4096];
            const ssize_t n = recv(m_peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    // The messages the program sent since the last call, its authentication taken off first.
    std::vector<dbus::Message> sent_messages() {
        std::vector<std::uint8_t> bytes = sent();
        if (!m_auth_read) {
            const std::string expected = std::string(1, '\0') + "AUTH EXTERNAL " + hex_uid() + "\r\nBEGIN\r\n";
            EXPECT_GE(bytes.size(), expected.size());
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                      expected);
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(expected.size()));
            m_auth_read = true;
        }
        std::vector<dbus::Message> messages;
        while (!bytes.empty()) {
            const auto size = dbus::message_size(bytes);
            if (!size || *size == 0 || *size > bytes.size()) {
                ADD_FAILURE() << "a message the bus cannot read";
                break;
            }
            auto m = dbus::parse(std::span(bytes).first(*size));
            if (!m) {
                ADD_FAILURE() << "a message the bus cannot read";
                break;
            }
            messages.push_back(std::move(*m));
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*size));
        }
        return messages;
    }

    void say(std::string_view text) { send_bytes({text.begin(), text.end()}); }
    void send_bytes(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    void hang_up() {
        close(m_peer);
        m_peer = -1;
    }

    // One turn of the program's wait, as the backend runs it; whether the watch had news.
    bool serve() {
        std::vector<pollfd> fds;
        int timeout = -1;
        watch->prepare(fds, timeout);
        if (fds.empty()) return false;
        poll(fds.data(), fds.size(), 20);
        return watch->dispatch(fds);
    }

    std::unique_ptr<StatusWatch> watch;

private:
    static std::string hex_uid() {
        std::string out;
        for (char c : std::to_string(getuid())) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
            out += two;
        }
        return out;
    }

    static inline int s_count = 0;
    int m_listener = -1;
    int m_peer = -1;
    bool m_auth_read = false;
};

std::vector<std::uint8_t> status_reply(std::uint32_t to, const char* sender, bool enabled, bool screen_reader) {
    Bytes body;
    body.a(8, [&](Bytes& b) { b.bool_property("IsEnabled", enabled).bool_property("ScreenReaderEnabled", screen_reader); });
    return message(kReturn, 50, {{kReplySerial, "u", "", to}, {kSender, "s", sender}, {kSignature, "g", "a{sv}"}},
                   body);
}

std::vector<std::uint8_t> properties_changed(const char* sender, std::optional<bool> enabled, bool invalidated) {
    Bytes body;
    body.s("org.a11y.Status")
        .a(8, [&](Bytes& b) {
            if (enabled) b.bool_property("IsEnabled", *enabled);
        })
        .a(4, [&](Bytes& b) {
            if (invalidated) b.s("IsEnabled");
        });
    return message(kSignal, 51,
                   {{kPath, "o", "/org/a11y/bus"},
                    {kInterface, "s", "org.freedesktop.DBus.Properties"},
                    {kMember, "s", "PropertiesChanged"},
                    {kSender, "s", sender},
                    {kSignature, "g", "sa{sv}as"}},
                   body);
}

std::vector<std::uint8_t> owner_changed(const char* sender, const char* name, const char* owner) {
    Bytes body;
    body.s(name).s("").s(owner);
    return message(kSignal, 52,
                   {{kPath, "o", "/org/freedesktop/DBus"},
                    {kInterface, "s", "org.freedesktop.DBus"},
                    {kMember, "s", "NameOwnerChanged"},
                    {kSender, "s", sender},
                    {kSignature, "g", "sss"}},
                   body);
}

std::vector<std::uint8_t> no_owner(std::uint32_t to) {
    Bytes body;
    body.s("no owner");
    return message(kError, 53,
                   {{kReplySerial, "u", "", to},
                    {kErrorName, "s", "org.freedesktop.DBus.Error.NameHasNoOwner"},
                    {kSender, "s", "org.freedesktop.DBus"},
                    {kSignature, "g", "s"}},
                   body);
}

// The GetAll among the messages: asked of the status service, with no service started for it.
std::optional<std::uint32_t> status_call(const std::vector<dbus::Message>& messages) {
    for (const dbus::Message& m : messages) {
        if (m.member != "GetAll") continue;
        EXPECT_EQ(m.destination, "org.a11y.Bus");
        EXPECT_EQ(m.path, "/org/a11y/bus");
        EXPECT_EQ(m.interface, "org.freedesktop.DBus.Properties");
        EXPECT_TRUE(m.flags & dbus::kNoAutoStart);
        dbus::BodyReader body(m);
        EXPECT_EQ(body.string(), "org.a11y.Status");
        return m.serial;
    }
    return std::nullopt;
}

TEST(StatusWatch, SendsHelloTheMatchesAndOneStatusCallWithoutWaitingForTheBus) {
    FakeBus bus;
    const std::vector<dbus::Message> sent = bus.sent_messages();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].member, "Hello");
    EXPECT_EQ(sent[0].destination, "org.freedesktop.DBus");
    for (const dbus::Message& add : {sent[1], sent[2]}) {
        EXPECT_EQ(add.member, "AddMatch");
        dbus::BodyReader rule(add);
        const auto text = rule.string();
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->find("member='PropertiesChanged'") != std::string::npos ||
                    text->find("member='NameOwnerChanged',arg0='org.a11y.Bus'") != std::string::npos)
            << *text;
    }
    EXPECT_TRUE(status_call(sent));
}

// What the bus says after the program's calls, in order, and whether the status is then on.
struct Exchange {
    const char* name;
    std::function<void(FakeBus&, std::uint32_t status_serial)> bus_says;
    bool enabled;
};

TEST(StatusWatch, TheStatusIsOnOnlyWhenItsServiceSaysSo) {
    const std::vector<Exchange> cases = {
        {"enabled in the answer", [](FakeBus& b, std::uint32_t s) { b.send_bytes(status_reply(s, ":1.2", true, false)); },
         true},
        {"a screen reader in the answer",
         [](FakeBus& b, std::uint32_t s) { b.send_bytes(status_reply(s, ":1.2", false, true)); }, true},
        {"off in the answer", [](FakeBus& b, std::uint32_t s) { b.send_bytes(status_reply(s, ":1.2", false, false)); },
         false},
        {"an answer to another call", [](FakeBus& b, std::uint32_t s) { b.send_bytes(status_reply(s + 7, ":1.2", true, true)); },
         false},
        {"turned on later by the service",
         [](FakeBus& b, std::uint32_t s) {
             b.send_bytes(status_reply(s, ":1.2", false, false));
             b.send_bytes(properties_changed(":1.2", true, false));
         },
         true},
        {"a change from a client that is not the service",
         [](FakeBus& b, std::uint32_t s) {
             b.send_bytes(status_reply(s, ":1.2", false, false));
             b.send_bytes(properties_changed(":1.9", true, false));
         },
         false},
        {"invalidated, then asked again",
         [](FakeBus& b, std::uint32_t s) {
             b.send_bytes(status_reply(s, ":1.2", false, false));
             b.send_bytes(properties_changed(":1.2", std::nullopt, true));
             b.serve();
             const std::optional<std::uint32_t> again = status_call(b.sent_messages());
             ASSERT_TRUE(again) << "not asked again";
             b.send_bytes(status_reply(*again, ":1.2", true, false));
         },
         true},
        {"no service, then one that comes",
         [](FakeBus& b, std::uint32_t s) {
             b.send_bytes(no_owner(s));
             b.send_bytes(owner_changed("org.freedesktop.DBus", "org.a11y.Bus", ":1.4"));
             b.serve();
             const std::optional<std::uint32_t> again = status_call(b.sent_messages());
             ASSERT_TRUE(again) << "the service that came was not asked";
             b.send_bytes(status_reply(*again, ":1.4", true, false));
         },
         true},
        {"an owner change that another client sends",
         [](FakeBus& b, std::uint32_t s) {
             b.send_bytes(no_owner(s));
             b.send_bytes(owner_changed(":1.9", "org.a11y.Bus", ":1.9"));
             b.serve();
             EXPECT_FALSE(status_call(b.sent_messages()));
         },
         false},
    };
    for (const Exchange& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBus bus;
        const std::optional<std::uint32_t> status_serial = status_call(bus.sent_messages());
        ASSERT_TRUE(status_serial);
        bus.say("OK 0123456789abcdef0123456789abcdef\r\n");
        c.bus_says(bus, *status_serial);
        for (int turn = 0; turn < 3; ++turn) bus.serve();
        EXPECT_EQ(bus.watch->enabled(), c.enabled);
        EXPECT_FALSE(bus.watch->failure()) << *bus.watch->failure();
    }
}

TEST(StatusWatch, ABusThatRefusesBreaksTheFormatOrHangsUpEndsTheWatchWithAReason) {
    struct Failing {
        const char* name;
        std::function<void(FakeBus&)> bus_does;
        const char* reason;
    };
    const std::vector<Failing> cases = {
        {"refused", [](FakeBus& b) { b.say("REJECTED EXTERNAL\r\n"); }, "refused"},
        {"no line", [](FakeBus& b) { b.say(std::string(600, 'x')); }, "no answer"},
        {"garbage", [](FakeBus& b) { b.say("OK 1234\r\nthis is not a message at all"); }, "cannot be read"},
        {"hung up", [](FakeBus& b) { b.hang_up(); }, "closed"},
    };
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBus bus;
        bus.sent_messages();
        c.bus_does(bus);
        EXPECT_TRUE(bus.serve()) << "the failure is news for the window system";
        ASSERT_TRUE(bus.watch->failure());
        EXPECT_NE(bus.watch->failure()->find(c.reason), std::string::npos) << *bus.watch->failure();
        EXPECT_FALSE(bus.watch->enabled());
        std::vector<pollfd> fds;
        int timeout = -1;
        bus.watch->prepare(fds, timeout);
        EXPECT_TRUE(fds.empty()) << "a watch that ended still polls";
    }
}

TEST(StatusWatch, NoSocketThereIsAnErrorAtConnect) {
    std::string error;
    EXPECT_FALSE(StatusWatch::connect({"/nonexistent/vexmor/bus", false}, error));
    EXPECT_NE(error.find("/nonexistent/vexmor/bus"), std::string::npos) << error;
}

}  // namespace
