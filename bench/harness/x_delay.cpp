// A delaying relay for X clients: it listens on a loopback TCP port, connects each client to the
// X server's local socket, holds every byte for a while each way, as a remote display's link does,
// and counts the client's round trips.
//
//   x_delay --server :N [--delay MS] [--displayfd FD] [--limit SECONDS] [--trace]
//
// The port is one the system chooses; its display number (the port less 6000, so that clients
// reach it as DISPLAY=127.0.0.1:number) goes to FD, or to standard output. The relay ends once it
// has had clients and all of them have gone, or after the limit (60 s unless told).
//
// A round trip is counted each time the client receives the reply to the last request it has sent:
// it had nothing more to send before the answer, so it waited for it. Replies to requests sent
// together count once, as the last of them answers; a reply that comes after the client has sent
// more went unawaited. Events are no replies, so a wait for an event (a mapped window's first
// Expose) is not counted. Each client's counts go to standard output as it leaves:
//
//   round trips: start-up S, press to box P, all A
//
// where S is counted until the client's first drawing request, and P from the first left press the
// server reports to the client until its next drawing request (-1 when there was none). --trace
// also writes, for each round trip, what its reply answered, to standard error.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Fd() {
        if (m_fd >= 0) close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

// ---- What the protocol says

constexpr std::uint8_t kReply = 1;
constexpr std::uint8_t kButtonPress = 4;
constexpr std::uint8_t kGenericEvent = 35;
constexpr std::uint8_t kInternAtom = 16;
constexpr std::uint8_t kGetProperty = 20;
constexpr std::uint8_t kQueryExtension = 98;
constexpr std::uint8_t kShmPutImage = 3;  // MIT-SHM's minor opcode

// Core requests that draw: CopyArea to PolyFillArc, PutImage, and the text requests.
bool is_core_drawing(std::uint8_t opcode) {
    return (opcode >= 62 && opcode <= 72) || (opcode >= 74 && opcode <= 77);
}

std::string_view core_name(std::uint8_t opcode) {
    switch (opcode) {
        case 1: return "CreateWindow";
        case 3: return "GetWindowAttributes";
        case 14: return "GetGeometry";
        case 15: return "QueryTree";
        case 16: return "InternAtom";
        case 17: return "GetAtomName";
        case 20: return "GetProperty";
        case 23: return "GetSelectionOwner";
        case 38: return "QueryPointer";
        case 40: return "TranslateCoordinates";
        case 43: return "GetInputFocus";
        case 45: return "OpenFont";
        case 47: return "QueryFont";
        case 49: return "ListFonts";
        case 84: return "AllocColor";
        case 97: return "QueryBestSize";
        case 98: return "QueryExtension";
        case 101: return "GetKeyboardMapping";
        case 119: return "GetModifierMapping";
        default: return {};
    }
}

// One direction of a connection's bytes, cut into messages as they come.
class Framer {
public:
    explicit Framer(std::size_t (*length_of)(const Framer&, std::span<const std::uint8_t>)) : m_length_of(length_of) {}

    // Each whole message of the bytes, as it completes.
    template <typename Take>
    void feed(std::span<const std::uint8_t> bytes, Take take) {
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        std::size_t at = 0;
        for (;;) {
            const auto rest = std::span(m_pending).subspan(at);
            const std::size_t length = m_length_of(*this, rest);
            if (length == 0 || length > rest.size()) break;
            take(rest.first(length));
            at += length;
            m_started = true;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
    }

    bool started() const { return m_started; }  // the set-up message has passed
    bool big_endian = false;

    std::uint16_t card16(std::span<const std::uint8_t> m, std::size_t at) const {
        return big_endian ? static_cast<std::uint16_t>(m[at] << 8 | m[at + 1])
                          : static_cast<std::uint16_t>(m[at + 1] << 8 | m[at]);
    }
    std::uint32_t card32(std::span<const std::uint8_t> m, std::size_t at) const {
        return big_endian ? std::uint32_t{card16(m, at)} << 16 | card16(m, at + 2)
                          : std::uint32_t{card16(m, at + 2)} << 16 | card16(m, at);
    }

private:
    std::size_t (*m_length_of)(const Framer&, std::span<const std::uint8_t>);
    std::vector<std::uint8_t> m_pending;
    bool m_started = false;
};

std::size_t pad4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The client's set-up message, then requests; 0 while the length is not known yet.
std::size_t request_length(const Framer& f, std::span<const std::uint8_t> m) {
    if (!f.started()) {
        if (m.size() < 12) return 0;
        return 12 + pad4(f.card16(m, 6)) + pad4(f.card16(m, 8));
    }
    if (m.size() < 4) return 0;
    if (const std::uint16_t units = f.card16(m, 2)) return std::size_t{units} * 4;
    if (m.size() < 8) return 0;  // BIG-REQUESTS: the length follows
    return std::size_t{f.card32(m, 4)} * 4;
}

// The server's set-up answer, then replies, errors and events.
std::size_t answer_length(const Framer& f, std::span<const std::uint8_t> m) {
    if (!f.started()) return m.size() < 8 ? 0 : 8 + std::size_t{f.card16(m, 6)} * 4;
    if (m.size() < 8) return 0;
    const std::uint8_t type = m[0] & 0x7F;
    if (type == kReply || type == kGenericEvent) return 32 + std::size_t{f.card32(m, 4)} * 4;
    return 32;
}

// ---- One client

struct Counts {
    int startup = 0;
    int press = -1;
    int all = 0;
};

class Conversation {
public:
    explicit Conversation(bool trace, int number) : m_trace(trace), m_number(number) {}

    void from_client(std::span<const std::uint8_t> bytes) {
        m_requests.feed(bytes, [&](std::span<const std::uint8_t> m) { on_request(m); });
    }
    void to_client(std::span<const std::uint8_t> bytes) {
        m_answers.feed(bytes, [&](std::span<const std::uint8_t> m) { on_answer(m); });
    }
    const Counts& counts() const { return m_counts; }

private:
    enum class Phase { Startup, Shown, Pressed, Done };

    void on_request(std::span<const std::uint8_t> m) {
        m_armed = true;
        if (!m_requests.started()) {
            m_requests.big_endian = m_answers.big_endian = m[0] == 'B';
            m_sent.push_back({0, 0, 0, 0});  // the set-up, answered first
            return;
        }
        const std::uint16_t sequence = ++m_sequence;
        if (m_trace) m_sent_since.push_back(m[0]);
        m_sent.push_back({sequence, m[0], m[1], m[0] == kGetProperty && m.size() >= 12 ? m_requests.card32(m, 8) : 0});
        if ((m[0] == kQueryExtension || m[0] == kInternAtom) && m.size() >= 8) {
            const std::size_t length = std::min<std::size_t>(m_requests.card16(m, 4), m.size() - 8);
            m_name_asked[sequence] = std::string(reinterpret_cast<const char*>(m.data()) + 8, length);
        }
        if (is_drawing(m)) {
            if (m_phase == Phase::Startup) m_phase = Phase::Shown;
            if (m_phase == Phase::Pressed) m_phase = Phase::Done;
        }
    }

    bool is_drawing(std::span<const std::uint8_t> m) const {
        return is_core_drawing(m[0]) || (m_shm_major && m[0] == *m_shm_major && m[1] == kShmPutImage);
    }

    void on_answer(std::span<const std::uint8_t> m) {
        if (!m_answers.started()) return count("the connection's set-up", 0);
        const std::uint8_t type = m[0] & 0x7F;
        if (type == kButtonPress && m[1] == 1 && m_phase == Phase::Shown) {
            m_phase = Phase::Pressed;
            m_counts.press = 0;
        }
        if (type != kReply) return;
        const std::uint16_t sequence = m_answers.card16(m, 2);
        const Sent answered = forget_up_to(sequence);
        if (const auto it = m_name_asked.find(sequence); it != m_name_asked.end()) {
            if (answered.major == kQueryExtension && it->second == "MIT-SHM" && m[8]) m_shm_major = m[9];
            if (answered.major == kInternAtom && m_trace) m_atom_names[m_answers.card32(m, 8)] = it->second;
            m_name_asked.erase(it);
        }
        if (sequence == m_sequence) count(describe(answered), sequence);
    }

    struct Sent {
        std::uint16_t sequence;
        std::uint8_t major;
        std::uint8_t minor;
        std::uint32_t property;  // of a GetProperty
    };

    // The request that a reply of `sequence` answers; requests before it had no reply.
    Sent forget_up_to(std::uint16_t sequence) {
        while (!m_sent.empty() && m_sent.front().sequence != sequence) m_sent.pop_front();
        if (m_sent.empty()) return {sequence, 0, 0, 0};
        const Sent found = m_sent.front();
        m_sent.pop_front();
        return found;
    }

    std::string describe(const Sent& sent) const {
        const std::string_view name = core_name(sent.major);
        if (sent.major == kGetProperty) {
            const auto atom = m_atom_names.find(sent.property);
            return std::string(name) + " " + (atom != m_atom_names.end() ? atom->second : std::to_string(sent.property));
        }
        if (!name.empty()) return std::string(name);
        std::array<char, 32> text{};
        if (sent.major >= 128) {  // an extension's, with its minor opcode
            std::snprintf(text.data(), text.size(), "request %u.%u", unsigned{sent.major}, unsigned{sent.minor});
        } else {
            std::snprintf(text.data(), text.size(), "request %u", unsigned{sent.major});
        }
        return text.data();
    }

    void count(const std::string& what, std::uint16_t sequence) {
        if (!m_armed) return;
        m_armed = false;
        ++m_counts.all;
        if (m_phase == Phase::Startup) ++m_counts.startup;
        if (m_phase == Phase::Pressed) ++m_counts.press;
        if (m_trace) {
            const char* phase = m_phase == Phase::Startup ? "start-up" : m_phase == Phase::Pressed ? "press" : "";
            std::fprintf(stderr, "x_delay: client %d: round trip %d %s: %s (request %u; opcodes sent since the last:",
                         m_number, m_counts.all, phase, what.c_str(), unsigned{sequence});
            for (const std::uint8_t opcode : m_sent_since) std::fprintf(stderr, " %u", unsigned{opcode});
            std::fprintf(stderr, ")\n");
            m_sent_since.clear();
        }
    }

    bool m_trace;
    int m_number;
    Framer m_requests{request_length};
    Framer m_answers{answer_length};
    std::uint16_t m_sequence = 0;
    std::deque<Sent> m_sent;
    std::map<std::uint16_t, std::string> m_name_asked;  // by InternAtom and QueryExtension
    std::map<std::uint32_t, std::string> m_atom_names;  // for the trace
    std::vector<std::uint8_t> m_sent_since;             // for the trace
    std::optional<std::uint8_t> m_shm_major;
    bool m_armed = false;
    Phase m_phase = Phase::Startup;
    Counts m_counts;
};

// ---- The relay

struct Chunk {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
};

// One side's socket and what waits to be written to it.
struct Side {
    Fd fd;
    std::deque<Chunk> outgoing;
    bool closed = false;  // it sent its last byte

    bool due(Clock::time_point now) const { return !outgoing.empty() && outgoing.front().due <= now; }
};

struct Relay {
    Side client;
    Side server;
    Conversation conversation;
};

std::optional<Fd> connect_to_server(const std::string& display) {
    if (display.size() < 2 || display[0] != ':') return std::nullopt;
    const std::string number = display.substr(1, display.find('.') - 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + number;
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 || connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    return fd;
}

// A listening socket on a port of the loopback that the system chooses; its port.
std::optional<std::pair<Fd, int>> listen_on_loopback() {
    Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd.get() < 0 || bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd.get(), 8) != 0 || getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::nullopt;
    }
    return std::pair{std::move(fd), int{ntohs(address.sin_port)}};
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what the socket holds into the other side's queue, due after the delay; false at its end.
bool read_into(Side& from, Side& to, Clock::duration delay, std::vector<std::uint8_t>& got) {
    std::array<std::uint8_t, 65536> buffer;
    const ssize_t n = read(from.fd.get(), buffer.data(), buffer.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) return false;
    got.assign(buffer.begin(), buffer.begin() + n);
    to.outgoing.push_back({Clock::now() + delay, got});
    return true;
}

// Writes what is due; false when the socket refuses it for good.
template <typename Written>
bool write_due(Side& side, Written written) {
    while (side.due(Clock::now())) {
        Chunk& chunk = side.outgoing.front();
        const ssize_t n = write(side.fd.get(), chunk.bytes.data(), chunk.bytes.size());
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        written(std::span(chunk.bytes).first(static_cast<std::size_t>(n)));
        chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + n);
        if (!chunk.bytes.empty()) return true;
        side.outgoing.pop_front();
    }
    return true;
}

void report(const Counts& counts) {
    std::printf("round trips: start-up %d, press to box %d, all %d\n", counts.startup, counts.press, counts.all);
    std::fflush(stdout);
}

struct Options {
    std::string server;
    Clock::duration delay = 0ms;
    int displayfd = STDOUT_FILENO;
    Clock::duration limit = 60s;
    bool trace = false;
};

std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::optional<int> value = i + 1 < argc ? number(argv[i + 1]) : std::nullopt;
        if (arg == "--server" && i + 1 < argc) {
            options.server = argv[++i];
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (value && arg == "--delay") {
            options.delay = std::chrono::milliseconds(*value), ++i;
        } else if (value && arg == "--displayfd") {
            options.displayfd = *value, ++i;
        } else if (value && arg == "--limit") {
            options.limit = std::chrono::seconds(*value), ++i;
        } else {
            return std::nullopt;
        }
    }
    if (options.server.empty()) return std::nullopt;
    return options;
}

int run(const Options& options) {
    auto listening = listen_on_loopback();
    if (!listening) {
        std::perror("x_delay: cannot listen on the loopback");
        return 1;
    }
    const std::string announced = std::to_string(listening->second - 6000) + "\n";
    if (write(options.displayfd, announced.data(), announced.size()) != static_cast<ssize_t>(announced.size())) return 1;
    if (options.displayfd != STDOUT_FILENO) close(options.displayfd);

    const auto deadline = Clock::now() + options.limit;
    std::list<Relay> relays;
    int clients = 0;
    std::vector<std::uint8_t> got;
    while (Clock::now() < deadline && (clients == 0 || !relays.empty())) {
        std::vector<pollfd> fds{{listening->first.get(), POLLIN, 0}};
        auto next = deadline;
        for (Relay& r : relays) {
            for (Side* side : {&r.client, &r.server}) {
                const bool stuck = side->due(Clock::now());  // due, but the socket took no more
                fds.push_back({side->fd.get(), static_cast<short>((side->closed ? 0 : POLLIN) | (stuck ? POLLOUT : 0)), 0});
                if (!side->outgoing.empty() && !stuck) next = std::min(next, side->outgoing.front().due);
            }
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        if (poll(fds.data(), fds.size(), static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()))) < 0 &&
            errno != EINTR) {
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            Fd client(accept4(listening->first.get(), nullptr, nullptr, SOCK_CLOEXEC));
            auto server = connect_to_server(options.server);
            if (client.get() >= 0 && server) {
                const int one = 1;
                setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                set_nonblocking(client.get());
                set_nonblocking(server->get());
                relays.push_back({{std::move(client), {}, false}, {std::move(*server), {}, false},
                                  Conversation(options.trace, ++clients)});
            }
        }
        std::size_t at = 1;
        for (auto it = relays.begin(); it != relays.end();) {
            Relay& r = *it;
            const short client_events = fds.size() > at ? fds[at].revents : 0;
            const short server_events = fds.size() > at + 1 ? fds[at + 1].revents : 0;
            at += 2;
            if (!r.client.closed && (client_events & (POLLIN | POLLHUP | POLLERR))) {
                r.client.closed = !read_into(r.client, r.server, options.delay, got);
                if (!r.client.closed) r.conversation.from_client(got);
            }
            if (!r.server.closed && (server_events & (POLLIN | POLLHUP | POLLERR))) {
                r.server.closed = !read_into(r.server, r.client, options.delay, got);
            }
            const bool open = write_due(r.server, [](auto) {}) &&
                              write_due(r.client, [&](auto bytes) { r.conversation.to_client(bytes); });
            // Once one side has ended and what it sent has been passed on, the conversation is over.
            const bool over = (r.client.closed && r.server.outgoing.empty()) || (r.server.closed && r.client.outgoing.empty());
            if (!open || over) {
                report(r.conversation.counts());
                it = relays.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Relay& r : relays) report(r.conversation.counts());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: x_delay --server :N [--delay MS] [--displayfd FD] [--limit SECONDS] [--trace]\n");
        return 2;
    }
    return run(*options);
}
