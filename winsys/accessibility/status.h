#pragma once

// Whether the desktop asks for accessibility, as the session bus's org.a11y.Status says: a client
// of the bus of our own, with its one socket watched by the backend's wait. It asks once, with no
// service started for the name, and then watches the status change and the status's service come.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "winsys/accessibility/dbus_wire.h"
#include "winsys/backend.h"

namespace winsys::accessibility {

// A socket a D-Bus address names: a path, or a name in the abstract namespace.
struct BusSocket {
    std::string name;
    bool abstract = false;
    friend bool operator==(const BusSocket&, const BusSocket&) = default;
};
// The first entry of the address (entries separated by ';') with a transport this client speaks
// (unix: with path= or abstract=); none when no entry has one.
std::optional<BusSocket> bus_socket(std::string_view address);

class StatusWatch final : public PollSource {
    struct Key {
        explicit Key() = default;
    };

public:
    // Connects and sends, without waiting, the authentication and the first calls; null with
    // `error` set when the socket cannot be had.
    static std::unique_ptr<StatusWatch> connect(const BusSocket& socket, std::string& error);
    StatusWatch(Key, int fd);  // takes the socket; made by connect
    ~StatusWatch();
    StatusWatch(const StatusWatch&) = delete;
    StatusWatch& operator=(const StatusWatch&) = delete;

    bool enabled() const { return m_enabled; }
    // Why the watch ended, when it did: the bus closed, refused us or broke the format.
    const std::optional<std::string>& failure() const { return m_failure; }

    void prepare(std::vector<pollfd>& fds, int& timeout_ms) override;
    bool dispatch(std::span<const pollfd> fds) override;

    // For tests: what the bus's bytes do to the watch, as if they had been read.
    void receive(std::span<const std::uint8_t> bytes);

private:
    void send(const dbus::Call& call);
    void ask_status();
    void flush();
    void read_all();
    void fail(std::string why);
    void handle(const dbus::Message& message);

    int m_fd;
    std::vector<std::uint8_t> m_out;
    std::vector<std::uint8_t> m_in;
    bool m_authenticated = false;
    std::uint32_t m_serial = 0;
    std::uint32_t m_status_call = 0;  // the serial of the latest GetAll
    std::string m_status_owner;       // the unique name that answered it
    bool m_enabled = false;
    std::optional<std::string> m_failure;
};

}  // namespace winsys::accessibility
