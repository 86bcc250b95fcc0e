#include "google_login/relay.hpp"

#include "google_login/http_request.hpp"
#include "google_login/page.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace norvalesk::google_login {

namespace {

using Clock = std::chrono::steady_clock;

std::string system_error_text(int error) { return std::system_category().message(error); }

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    [[nodiscard]] int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

enum class ReadResult { Data, End, Failed };

// One blocking read that waits at most the read time-out, and never past the connection's deadline.
ReadResult read_some(int fd, char* buffer, std::size_t size, std::size_t& got, Clock::time_point deadline,
                     std::chrono::milliseconds read_timeout) {
    while (true) {
        auto now = Clock::now();
        if (now >= deadline) return ReadResult::Failed;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        auto wait = std::min(left, read_timeout);
        pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
        int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 1)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ReadResult::Failed;
        auto n = ::recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::Failed;
        if (n == 0) return ReadResult::End;
        got = static_cast<std::size_t>(n);
        return ReadResult::Data;
    }
}

RelayOutcome outcome_of(const Json& post) {
    auto token = post.find("id_token");
    if (token != post.end() && token->is_string() && !token->get_ref<const std::string&>().empty())
        return {RelayOutcome::Kind::Token, token->get<std::string>()};
    auto error = post.find("error");
    if (error != post.end() && error->is_string()) return {RelayOutcome::Kind::Error, error->get<std::string>()};
    return {RelayOutcome::Kind::Error, "google_login_failed"};
}

class Server {
public:
    Server(Descriptor listener, std::uint16_t port, RelayConfig config, std::string state, OutcomeSender sender,
           RelayLimits limits)
        : m_listener(std::move(listener)), m_port(port), m_config(std::move(config)), m_state(std::move(state)),
          m_sender(std::move(sender)), m_limits(limits) {}

    void serve() {
        int flags = ::fcntl(m_listener.get(), F_GETFL);
        if (flags >= 0) (void)::fcntl(m_listener.get(), F_SETFL, flags | O_NONBLOCK);
        auto deadline = Clock::now() + m_limits.lifetime;
        while (Clock::now() < deadline) {
            int fd = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    std::this_thread::sleep_for(m_limits.poll_interval);
                    continue;
                }
                // A client that gave up before being accepted is not the server's failure.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                break;
            }
            Descriptor connection(fd);
            if (serve_connection(connection.get())) break;
        }
        // The port is given up first, so whoever sees the channel closed finds nothing listening.
        m_listener.reset();
        m_sender.close();
    }

private:
    // True after an accepted relay post, which ends the server.
    bool serve_connection(int fd) {
        auto timeout = m_limits.read_timeout;
        timeval send_timeout{.tv_sec = static_cast<time_t>(timeout.count() / 1000),
                             .tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
        (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
        auto deadline = Clock::now() + m_limits.connection_deadline;

        std::string head_bytes;
        while (true) {
            char byte = 0;
            std::size_t got = 0;
            if (read_some(fd, &byte, 1, got, deadline, timeout) != ReadResult::Data) return false;
            head_bytes += byte;
            if (head_complete(head_bytes)) break;
            if (head_bytes.size() > max_head_bytes) return false;
        }
        auto head = parse_head(head_bytes);
        if (!head) return false;
        auto length = content_length(head->header_lines);
        if (length > max_body_bytes) return false;

        std::string body(static_cast<std::size_t>(length), '\0');
        std::size_t filled = 0;
        while (filled < body.size()) {
            std::size_t got = 0;
            auto result = read_some(fd, body.data() + filled, body.size() - filled, got, deadline, timeout);
            if (result == ReadResult::Failed) return false;
            if (result == ReadResult::End) break;
            filled += got;
        }
        body.resize(filled);

        auto host = host_header(head->header_lines);
        if (!host || !host_allowed(*host, m_port)) {
            respond(fd, "403 Forbidden", "text/plain", "");
            return false;
        }
        switch (route(head->method, head->target)) {
        case Route::Page:
            respond(fd, "200 OK", "text/html; charset=utf-8", render_page(m_config, m_state));
            return false;
        case Route::Relay: return relay(fd, decode_utf8_lossy(body));
        case Route::NotFound: respond(fd, "404 Not Found", "text/plain", ""); return false;
        }
        return false;
    }

    bool relay(int fd, const std::string& body) {
        auto parsed = parse_bounded(body);
        Json& post = parsed.value;
        if (!parsed.ok() || !post.is_object()) {
            respond(fd, "403 Forbidden", "text/plain", "");
            return false;
        }
        auto state = post.find("state");
        if (state == post.end() || !state->is_string() || state->get_ref<const std::string&>() != m_state) {
            respond(fd, "403 Forbidden", "text/plain", "");
            return false;
        }
        m_sender.send(outcome_of(post));
        respond(fd, "204 No Content", "text/plain", "");
        return true;
    }

    Descriptor m_listener;
    std::uint16_t m_port;
    RelayConfig m_config;
    std::string m_state;
    OutcomeSender m_sender;
    RelayLimits m_limits;
};

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

void respond(int connection, std::string_view status, std::string_view content_type, std::string_view body) {
    auto head = concat("HTTP/1.1 ", status, "\r\nContent-Type: ", content_type, "\r\nContent-Length: ",
                       std::to_string(body.size()), "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
    send_all(connection, head);
    send_all(connection, body);
    (void)::shutdown(connection, SHUT_WR);
}

Result<StartedRelay> start(std::string_view config_text, std::string_view state, RelayLimits limits) {
    auto config = NV_TRY(parse_relay_config(config_text));
    if (config.api_key.empty() || config.auth_domain.empty() || config.project_id.empty())
        return failure("relay config is missing the Firebase fields");
    if (state.empty()) return failure("relay state is empty");

    Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) return failure(system_error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return failure(system_error_text(errno));
    if (::listen(listener.get(), SOMAXCONN) != 0) return failure(system_error_text(errno));
    socklen_t length = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return failure(system_error_text(errno));
    auto port = ntohs(address.sin_port);

    auto [sender, receiver] = make_outcome_channel();
    try {
        auto server = std::make_unique<Server>(std::move(listener), port, std::move(config), std::string(state),
                                               std::move(sender), limits);
        std::thread([server = std::move(server)] { server->serve(); }).detach();
    } catch (const std::system_error& error) {
        return failure(concat("could not start the relay thread: ", error.what()));
    }
    return StartedRelay{port, std::move(receiver)};
}

} // namespace norvalesk::google_login
