/*
 * Turns a D-Bus address into a Unix socket, then runs a small non-blocking bus client that learns
 * whether accessibility is on. Calls are queued in m_out and written by flush, while read_all
 * hands what arrives to receive, which first takes the authentication line, then cuts m_in into
 * messages for handle. Between waits, prepare names the socket and dispatch moves the bytes,
 * returning whether the answer or the failure changed. The enabled answer only goes from false to
 * true. An error closes the socket through fail, after which the watch does nothing more.
 */
#include "winsys/accessibility/status.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace winsys::accessibility {
namespace {

constexpr std::string_view kBus = "org.freedesktop.DBus";
constexpr std::string_view kStatusService = "org.a11y.Bus";
constexpr std::string_view kStatusPath = "/org/a11y/bus";
constexpr std::string_view kStatusInterface = "org.a11y.Status";
constexpr std::string_view kProperties = "org.freedesktop.DBus.Properties";
// Limits how much is buffered while the end of the bus's answer line has not come.
constexpr std::size_t kLongestAuthLine = 512;

// The bus matches the sender by its well-known name, but a delivered signal carries the unique
// one, so handle compares with m_status_owner instead.
constexpr std::string_view kStatusRule =
    "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',arg0='org.a11y.Status'";
constexpr std::string_view kOwnerRule =
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
    "arg0='org.a11y.Bus'";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A value of an address entry, its %xx escapes undone; none when one is broken.
std::optional<std::string> unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        // Both digits must be there: in "a%2fb" the escape at 1 reads '2' and 'f', 2 * 16 + 15 =
        // 47, a slash, while "a%2" ends too early. The second digit is read only after a good
        // first one, so its index is in range too.
        const int high = i + 2 < value.size() ? hex_digit(value[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit(value[i + 2]) : -1;
        if (low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The first path= or abstract= pair decides the entry, and other keys such as guid= are passed
// over. A broken, empty or overlong value gives none for the whole entry, and bus_socket goes on
// to the next.
std::optional<BusSocket> entry_socket(std::string_view entry) {
    if (!entry.starts_with("unix:")) return std::nullopt;
    entry.remove_prefix(5);
    while (!entry.empty()) {
        const std::size_t comma = entry.find(',');
        const std::string_view pair = entry.substr(0, comma);
        entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
        for (const auto& [key, abstract] : {std::pair{std::string_view("path="), false}, {"abstract=", true}}) {
            if (!pair.starts_with(key)) continue;
            const auto name = unescaped(pair.substr(key.size()));
            // The size limit leaves one byte of sun_path over, for the NUL that connect puts
            // before an abstract name or counts after a path.
            if (!name || name->empty() || name->size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
            return BusSocket{*name, abstract};
        }
    }
    return std::nullopt;
}

std::string hex(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        constexpr std::string_view digits = "0123456789abcdef";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

std::optional<BusSocket> bus_socket(std::string_view address) {
    while (!address.empty()) {
        const std::size_t semicolon = address.find(';');
        if (auto socket = entry_socket(address.substr(0, semicolon))) return socket;
        if (semicolon == std::string_view::npos) break;
        address.remove_prefix(semicolon + 1);
    }
    return std::nullopt;
}

std::unique_ptr<StatusWatch> StatusWatch::connect(const BusSocket& socket, std::string& error) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("no socket: ") + std::strerror(errno);
        return nullptr;
    }
    // The watch owns the descriptor from here, so the early return below closes it as well.
    auto watch = std::make_unique<StatusWatch>(Key{}, fd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = socket.abstract ? 1 : 0;  // an abstract name follows a NUL
    std::memcpy(address.sun_path + offset, socket.name.data(), socket.name.size());
    // The kernel takes an abstract name by length, so a closing NUL would become part of it; a
    // path counts its NUL. For eight characters both come to the offset of sun_path plus 9: one
    // leading NUL and 8, or 8 and one closing NUL.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + socket.name.size() +
                                               (socket.abstract ? 0 : 1));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
        error = "cannot connect to the session bus at " + std::string(socket.abstract ? "@" : "") + socket.name +
                ": " + std::strerror(errno);
        return nullptr;
    }
    // The bus takes what follows BEGIN as messages, so nothing waits for its answer to AUTH.
    const std::string auth = std::string(1, '\0') + "AUTH EXTERNAL " + hex(std::to_string(getuid())) + "\r\nBEGIN\r\n";
    watch->m_out.assign(auth.begin(), auth.end());
    // Hello has to be the first message on a bus connection. The match rules go out before the
    // status is asked, so a change made after the answer is not missed.
    watch->send({.destination = kBus, .path = "/org/freedesktop/DBus", .interface = kBus, .member = "Hello"});
    for (std::string_view rule : {kStatusRule, kOwnerRule}) {
        watch->send({.destination = kBus, .path = "/org/freedesktop/DBus", .interface = kBus, .member = "AddMatch",
                     .arguments = {rule}});
    }
    watch->ask_status();
    watch->flush();
    return watch;
}

StatusWatch::StatusWatch(Key, int fd) : m_fd(fd) {}

StatusWatch::~StatusWatch() {
    if (m_fd >= 0) close(m_fd);
}

void StatusWatch::send(const dbus::Call& call) {
    dbus::Call numbered = call;
    // Serials start at 1, as D-Bus forbids 0: Hello is 1, the two AddMatch calls 2 and 3, and the
    // first GetAll 4.
    numbered.serial = ++m_serial;
    const std::vector<std::uint8_t> bytes = dbus::encode(numbered);
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

// No service is started for the name: a desktop without one has accessibility off.
void StatusWatch::ask_status() {
    send({.destination = kStatusService,
          .path = kStatusPath,
          .interface = kProperties,
          .member = "GetAll",
          .arguments = {kStatusInterface},
          .flags = dbus::kNoAutoStart});
    m_status_call = m_serial;
}

void StatusWatch::flush() {
    while (!m_out.empty() && m_fd >= 0) {
        // A short write drops only the bytes taken; the rest stays queued and prepare asks for
        // POLLOUT. MSG_NOSIGNAL turns a write to a closed peer into an error rather than a SIGPIPE
        // that would end the program.
        const ssize_t n = ::send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) return fail(std::string("cannot write to the session bus: ") + std::strerror(errno));
        m_out.erase(m_out.begin(), m_out.begin() + n);
    }
}

void StatusWatch::read_all() {
    std::uint8_t buffer[4096];
    while (m_fd >= 0) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) return fail(n == 0 ? "the session bus closed the connection"
                                       : std::string("cannot read from the session bus: ") + std::strerror(errno));
        receive({buffer, static_cast<std::size_t>(n)});
    }
}

void StatusWatch::receive(std::span<const std::uint8_t> bytes) {
    m_in.insert(m_in.end(), bytes.begin(), bytes.end());
    if (!m_authenticated) {
        const auto end = std::search(m_in.begin(), m_in.end(), std::begin("\r\n"), std::end("\r\n") - 1);
        if (end == m_in.end()) {
            if (m_in.size() > kLongestAuthLine) fail("the session bus sent no answer to the authentication");
            return;
        }
        const std::string line(m_in.begin(), end);
        if (!line.starts_with("OK ")) return fail("the session bus refused the authentication: " + line.substr(0, 80));
        m_authenticated = true;
        // Messages can follow the line in the same read, so only the line and its two end bytes
        // go.
        m_in.erase(m_in.begin(), end + 2);
    }
    while (m_fd >= 0) {
        const std::optional<std::size_t> size = dbus::message_size(m_in);
        if (!size) return fail("the session bus sent a message that cannot be read");
        // The message is not whole yet and stays in m_in for the next read. With 200 bytes held
        // and a first message of 120, that one is handled and the other 80 are measured again.
        if (*size == 0 || *size > m_in.size()) return;
        const std::optional<dbus::Message> message = dbus::parse(std::span(m_in).first(*size));
        if (!message) return fail("the session bus sent a message that cannot be read");
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(*size));
        handle(*message);
    }
}

void StatusWatch::handle(const dbus::Message& m) {
    using dbus::MessageType;
    dbus::BodyReader body(m);
    const auto says_enabled = [](const std::map<std::string, bool>& properties) {
        const auto on = [&](const char* name) {
            const auto it = properties.find(name);
            return it != properties.end() && it->second;
        };
        return on("IsEnabled") || on("ScreenReaderEnabled");
    };
    if (m.type == MessageType::MethodReturn && m.reply_serial == m_status_call) {
        // Signals are believed only from the connection that answered the latest GetAll; until an
        // answer comes the owner is empty and they are ignored.
        m_status_owner = m.sender;
        const auto properties = body.boolean_properties();
        m_enabled = m_enabled || (properties && says_enabled(*properties));
    } else if (m.type == MessageType::Signal && m.sender == m_status_owner && !m_status_owner.empty() &&
               m.path == kStatusPath && m.interface == kProperties && m.member == "PropertiesChanged") {
        if (body.string() != kStatusInterface) return;
        // The body is read in the order it is laid out: interface, changed values, then
        // invalidated names.
        const auto changed = body.boolean_properties();
        const auto invalidated = body.strings();
        if (changed && says_enabled(*changed)) m_enabled = true;
        if (invalidated && std::ranges::any_of(*invalidated, [](const std::string& name) {
                return name == "IsEnabled" || name == "ScreenReaderEnabled";
            })) {
            // An invalidated property comes without its value, so it has to be asked for again.
            ask_status();
        }
    } else if (m.type == MessageType::Signal && m.sender == kBus && m.interface == kBus &&
               m.member == "NameOwnerChanged") {
        // A status service that comes later is asked.
        const auto name = body.string();
        // Read only to reach the third string. An empty new owner means the name was given up, and
        // nothing is asked then.
        const auto old_owner = body.string();
        const auto new_owner = body.string();
        if (name == kStatusService && new_owner && !new_owner->empty()) ask_status();
    }
}

// The first failure is the one kept. Callers build the text before the close here, so errno is
// still that of the failed call.
void StatusWatch::fail(std::string why) {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
    m_failure = std::move(why);
}

void StatusWatch::prepare(std::vector<pollfd>& fds, int& /*timeout_ms*/) {
    if (m_fd < 0) return;
    // POLLOUT is asked for only with bytes queued, since an idle socket is nearly always writable
    // and would end every wait at once.
    fds.push_back({m_fd, static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0});
}

bool StatusWatch::dispatch(std::span<const pollfd> fds) {
    const bool was_enabled = m_enabled;
    const bool had_failure = m_failure.has_value();
    if (!fds.empty() && fds[0].revents != 0) {
        if (fds[0].revents & POLLOUT) flush();
        // A hang-up or error is read too, so that recv gives the reason and fail takes the
        // descriptor out of later waits.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_all();
        flush();  // what the answers asked for
    }
    return m_enabled != was_enabled || m_failure.has_value() != had_failure;
}

}  // namespace winsys::accessibility
