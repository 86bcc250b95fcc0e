/*
 * Runs a short-lived HTTP server on the loopback listeners that hands out the sign-in page and
 * takes back one outcome. start checks its input, binds the port and gives the server to a
 * detached listening thread, which starts a further thread for each connection it accepts. These
 * threads share the finished flag and the set of open descriptors under one mutex. The first valid
 * post sends the outcome and sets the flag; the listening thread then closes the listeners, ends
 * the remaining connections and closes the channel, in that order.
 */
#include "google_login/relay.hpp"

#include "google_login/http_request.hpp"
#include "google_login/localhost_listeners.hpp"
#include "google_login/page.hpp"
#include "support/fd.hpp"
#include "support/json.hpp"
#include "support/loopback_peer.hpp"
#include "support/text.hpp"
#include "support/thread_name.hpp"
#include "support/utf8.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace norvalesk::google_login {

namespace {

using Clock = std::chrono::steady_clock;

using support::UniqueFd;

// End means the peer closed its sending side; Failed covers time-outs, a passed deadline and
// socket errors alike.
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
        // Less than a millisecond left is cut to 0, which would make poll return without waiting,
        // so the wait is at least 1.
        int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 1)));
        // Starting over computes the remaining time afresh, so repeated signals cannot push the
        // deadline back.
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

// A non-empty string token wins even if an error was posted too. A post with neither field usable
// still gives an outcome, with the fixed error text.
RelayOutcome outcome_of(const Json& post) {
    auto token = post.find("id_token");
    if (token != post.end() && token->is_string() && !token->get_ref<const std::string&>().empty())
        return {RelayOutcome::Kind::Token, token->get<std::string>()};
    auto error = post.find("error");
    if (error != post.end() && error->is_string()) return {RelayOutcome::Kind::Error, error->get<std::string>()};
    return {RelayOutcome::Kind::Error, "google_login_failed"};
}

// The listening thread and each connection thread hold a shared_ptr to the server, so it lives
// until the last of them ends. It must be created through a shared_ptr, or shared_from_this fails.
class Server : public std::enable_shared_from_this<Server> {
public:
    Server(std::vector<UniqueFd> listeners, std::uint16_t port, RelayConfig config, std::string state,
           OutcomeSender sender, RelayLimits limits)
        : m_listeners(std::move(listeners)), m_port(port), m_config(std::move(config)), m_state(std::move(state)),
          m_sender(std::move(sender)), m_limits(limits) {}

    void serve() {
        auto deadline = Clock::now() + m_limits.lifetime;
        while (Clock::now() < deadline && !finished()) {
            // At the bound, newcomers wait in the listen queue: each connection ends by its deadline.
            if (!wait_for_slot(deadline)) break;
            std::vector<pollfd> entries;
            for (const auto& listener : m_listeners) entries.push_back({listener.get(), POLLIN, 0});
            // The time-out is kept short because nothing else wakes this poll when a post sets the
            // finished flag; the loop notices the flag and the deadline only between polls.
            int ready = ::poll(entries.data(), entries.size(), static_cast<int>(m_limits.poll_interval.count()));
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            // One from each address that has a newcomer, so a flood on one cannot starve the other.
            bool failed = false;
            for (const auto& entry : entries) {
                if (!entry.revents) continue;
                if (!accept_one(entry.fd)) {
                    failed = true;
                    break;
                }
                // With the bound reached or an outcome sent, a newcomer on the next listener is
                // left in its queue.
                if (!has_slot()) break;
            }
            if (failed) break;
        }
        // The port is given up first, so whoever sees the channel closed finds nothing listening.
        m_listeners.clear();
        // Returns only when no connection thread is listed any more, so none can still be sending
        // when the channel is closed below.
        end_connections();
        m_sender.close();
    }

private:
    // False when the listener failed for good.
    bool accept_one(int listener) {
        // Without SOCK_NONBLOCK the accepted socket is a blocking one, although its listener is
        // not; the send time-out set later depends on that.
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            // A client that gave up before being accepted is not the server's failure.
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
        if (!support::peer_is_same_user(fd)) {
            ::close(fd);
            // Turning away another user's process is no failure of the listener, so the server
            // goes on.
            return true;
        }
        start_connection(fd);
        return true;
    }

    bool has_slot() {
        std::lock_guard lock(m_mutex);
        return !m_finished && m_connections.size() < m_limits.max_connections;
    }

    bool finished() {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

    bool wait_for_slot(Clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        // A post that sets the finished flag does not notify; the wake-up follows when its
        // connection ends in run_connection.
        m_changed.wait_until(lock, deadline,
                             [&] { return m_finished || m_connections.size() < m_limits.max_connections; });
        return !m_finished && m_connections.size() < m_limits.max_connections;
    }

    void start_connection(int fd) {
        // Held across both the thread start and the insert, so a connection that ends at once
        // cannot erase its descriptor before it is listed.
        std::lock_guard lock(m_mutex);
        try {
            std::thread([self = shared_from_this(), fd] {
                support::set_thread_name("relay-conn");
                self->run_connection(fd);
            }).detach();
            m_connections.insert(fd);
        } catch (const std::system_error&) {
            ::close(fd);
        }
    }

    void run_connection(int fd) {
        // An accepted post has already marked the server finished.
        (void)serve_connection(fd);
        std::lock_guard lock(m_mutex);
        // Closed while still listed, so the descriptor number cannot be another's when the server ends them.
        m_connections.erase(fd);
        ::close(fd);
        m_changed.notify_all();
    }

    // Wakes every connection still reading, then waits until their threads have let go.
    void end_connections() {
        std::unique_lock lock(m_mutex);
        // Set before the connections are woken, so a post still in progress is refused instead of
        // choosing an outcome this late.
        m_finished = true;
        // Shutdown makes blocked reads return but keeps the descriptor open; closing it is left to
        // the connection's own thread.
        for (int fd : m_connections) (void)::shutdown(fd, SHUT_RDWR);
        m_changed.wait(lock, [&] { return m_connections.empty(); });
    }

    // True after an accepted relay post, which ends the server.
    bool serve_connection(int fd) {
        auto timeout = m_limits.read_timeout;
        // The read deadlines do not cover sending, so a client that stops reading is bounded here.
        // The time-out is split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
        timeval send_timeout{.tv_sec = static_cast<time_t>(timeout.count() / 1000),
                             .tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
        (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
        auto accepted_at = Clock::now();
        auto deadline = accepted_at + m_limits.connection_deadline;
        auto head_deadline = std::min(deadline, accepted_at + m_limits.head_deadline);

        std::string head_bytes;
        while (true) {
            char byte = 0;
            std::size_t got = 0;
            // Reading one byte at a time takes nothing beyond the blank line, so the body loop
            // starts exactly at the body's first byte.
            if (read_some(fd, &byte, 1, got, head_deadline, timeout) != ReadResult::Data) return false;
            head_bytes += byte;
            if (head_complete(head_bytes)) break;
            if (head_bytes.size() > max_head_bytes) return false;
        }
        auto head = parse_head(head_bytes);
        if (!head) return false;
        auto length = content_length(head->header_lines);
        // Checked before the buffer is allocated, so a client cannot claim its way to a large
        // allocation.
        if (length > max_body_bytes) return false;

        std::string body(static_cast<std::size_t>(length), '\0');
        std::size_t filled = 0;
        while (filled < body.size()) {
            std::size_t got = 0;
            auto result = read_some(fd, body.data() + filled, body.size() - filled, got, deadline, timeout);
            if (result == ReadResult::Failed) return false;
            // A body shorter than announced is not refused here; it is cut to what arrived and
            // judged by the route that uses it.
            if (result == ReadResult::End) break;
            filled += got;
        }
        body.resize(filled);

        // Checked before routing, because the page itself contains the state that a relay post
        // must repeat.
        auto host = host_header(head->header_lines);
        if (!host || !host_allowed(*host, m_port)) {
            respond(fd, "403 Forbidden", "text/plain", "");
            return false;
        }
        switch (route(head->method, head->target)) {
        case Route::Page:
            respond(fd, "200 OK", "text/html; charset=utf-8", render_page(m_config, m_state));
            return false;
        case Route::Relay: return relay(fd, support::to_utf8_lossy(body));
        case Route::NotFound: respond(fd, "404 Not Found", "text/plain", ""); return false;
        }
        return false;
    }

    // True only for the one post that chose the outcome. An unreadable body, a wrong state and a
    // late post all get the same 403.
    bool relay(int fd, const std::string& body) {
        auto parsed = parse_bounded(body);
        Json& post = parsed.value;
        if (!parsed.ok() || !post.is_object()) {
            respond(fd, "403 Forbidden", "text/plain", "");
            return false;
        }
        auto state = post.find("state");
        // The state must equal the one written into this relay's page, which ties the post to this
        // sign-in attempt.
        if (state == post.end() || !state->is_string() || state->get_ref<const std::string&>() != m_state) {
            respond(fd, "403 Forbidden", "text/plain", "");
            return false;
        }
        {
            // Two posts that raced each other: only the first chooses the outcome.
            std::lock_guard lock(m_mutex);
            if (m_finished) {
                respond(fd, "403 Forbidden", "text/plain", "");
                return false;
            }
            m_sender.send(outcome_of(post));
            m_finished = true;
        }
        // Sent after the lock is released, so a slow client does not hold up the other threads.
        respond(fd, "204 No Content", "text/plain", "");
        return true;
    }

    std::vector<UniqueFd> m_listeners; // 127.0.0.1 and, where the machine has it, ::1
    std::uint16_t m_port;
    RelayConfig m_config;
    std::string m_state;
    OutcomeSender m_sender;
    RelayLimits m_limits;
    // Guards m_finished, m_connections and sending through m_sender. The configuration and state
    // do not change after construction, so connection threads read them without it.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<int> m_connections; // open connections, each served by its own thread
    bool m_finished = false;     // an outcome was sent, or the server is ending
};

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop offers the rest again. MSG_NOSIGNAL
        // makes a vanished peer an error return instead of a SIGPIPE that could end the process.
        auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

void respond(int connection, std::string_view status, std::string_view content_type, std::string_view body) {
    // The body size is in bytes, as Content-Length requires, and no-store keeps the page with its
    // state out of caches.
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

    // The sockets are already listening when this returns, so a browser that connects before the
    // server thread runs waits in the queue instead of being refused.
    auto bound = NV_TRY(listen_on_localhost());

    auto [sender, receiver] = make_outcome_channel();
    try {
        auto server = std::make_shared<Server>(std::move(bound.listeners), bound.port, std::move(config),
                                               std::string(state), std::move(sender), limits);
        std::thread([server = std::move(server)] {
            support::set_thread_name("relay-listen");
            server->serve();
        }).detach();
    } catch (const std::system_error& error) {
        // The server's last owner is gone by now, so the listeners are closed and the port is free
        // again.
        return failure(concat("could not start the relay thread: ", error.what()));
    }
    return StartedRelay{bound.port, std::move(receiver)};
}

} // namespace norvalesk::google_login
