/*
 * Serves fixed answers over plain sockets from one worker thread, so a page under test can make
 * real network requests without leaving the machine. The constructor binds, learns its port and
 * starts the thread; the thread then accepts, answers and closes one connection after another. The
 * test thread and the worker share the list of requested targets, guarded by a mutex, and an
 * atomic stop flag. Waits are short polls so that the worker sees the flag and the destructor can
 * join it.
 */
#include "loopback_http.hpp"

#include <glib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace norvalesk::testing {

namespace {

// Waits at most `ms` for the descriptor to become readable.
bool readable(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    // A hang-up or error also counts as readable; the recv that follows then reports it.
    return ::poll(&entry, 1, ms) == 1;
}

std::string header_value(const std::string& head, const std::string& name) {
    // The search uses a lower-case copy, so `name` must be given in lower case. The value is cut
    // from the original because a WebSocket key is case-sensitive, and ASCII lowering keeps the
    // positions equal.
    auto lower = head;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(g_ascii_tolower(c)); });
    auto at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    // The 3 skips the line break and the colon: for "\r\nhost: a" found at 0, the scan starts at 4
    // + 3 = 7, the space, and the value starts at 8.
    auto start = head.find_first_not_of(' ', at + name.size() + 3);
    return head.substr(start, head.find("\r\n", start) - start);
}

std::string websocket_accept(const std::string& key) {
    std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    GChecksum* sha1 = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(sha1, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
    guint8 digest[20];
    gsize size = sizeof digest;
    g_checksum_get_digest(sha1, digest, &size);
    g_checksum_free(sha1);
    // The handshake wants the 20 raw digest bytes in base64, 28 characters, not the usual
    // hexadecimal text.
    gchar* encoded = g_base64_encode(digest, size);
    std::string accept = encoded;
    g_free(encoded);
    return accept;
}

void send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that
        // has left into an error return; otherwise SIGPIPE could end the test process.
        auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

LoopbackHttp::LoopbackHttp(std::map<std::string, Answer> answers) : m_answers(std::move(answers)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the system pick a free one; getsockname then reads back
    // which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the loopback server could not listen");
    m_port = ntohs(address.sin_port);
    // The thread starts last because it uses the listener at once.
    m_thread = std::thread([this] { serve(); });
}

LoopbackHttp::~LoopbackHttp() {
    // The order matters: the worker polls the listener until it sees the flag, so the descriptor
    // is closed only after the join.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

std::string LoopbackHttp::origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<std::string> LoopbackHttp::requested() const {
    std::lock_guard lock(m_mutex);
    return m_requested;
}

bool LoopbackHttp::was_requested(const std::string& target) const {
    // Compares the whole target including its query, although answers are looked up without it.
    return std::ranges::count(requested(), target) > 0;
}

void LoopbackHttp::serve() {
    while (!m_stop) {
        if (!readable(m_listener, 50)) continue;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        ::close(connection);
    }
}

void LoopbackHttp::answer(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        // A client that stays silent for two seconds is dropped without an answer, and its request
        // is not remembered.
        if (!readable(connection, 2000)) return;
        auto n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // The target lies between the first two spaces: in "GET /a?x=1 HTTP/1.1" they are at 3 and 10,
    // which gives "/a?x=1", and the answer is looked up under "/a".
    auto start = head.find(' ') + 1;
    std::string target = head.substr(start, head.find(' ', start) - start);
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the lookup, so requests that end in a 404 are remembered too.
        m_requested.push_back(target);
    }
    auto found = m_answers.find(target.substr(0, target.find('?')));
    if (found == m_answers.end()) {
        send_all(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const auto& [type, body] = found->second;
    if (type == "websocket") {
        send_all(connection, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " +
                                 websocket_accept(header_value(head, "sec-websocket-key")) + "\r\n\r\n");
        // Received frames are read and dropped. No other connection is accepted until the client
        // leaves or the server stops.
        while (!m_stop && (!readable(connection, 50) || ::recv(connection, buffer, sizeof buffer, 0) > 0)) {
        }
        return;
    }
    send_all(connection, "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

} // namespace norvalesk::testing
