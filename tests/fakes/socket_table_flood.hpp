#pragma once

#include "fakes/held_child.hpp"
#include "fakes/other_user_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

namespace norvalesk::testing {

// How much another user floods the kernel's socket table and a server's listen queue.
struct FloodSize {
    int time_wait_lines = 60'000; // connections of their own, closed, each left as a TIME_WAIT line
    int in_flight = 512;          // connection attempts kept waiting on the server at once
    int attempts = 4'096;         // attempts in all, the first `in_flight` included
    std::chrono::seconds budget{90}; // the whole flood ends by then, done or not
};

// Another user (a child process that has become `uid`) who first fills the socket table with
// TIME_WAIT lines, all on loopback addresses of their own (127.0.0.2 and up, explicit ports), and
// then keeps attempts in flight on 127.0.0.1:target_port, replacing each one the server ends. The
// constructor returns once the first attempts are queued on the server. Only system calls run in
// the child, as fork() in a threaded process requires.
class SocketTableFlood {
public:
    static constexpr int max_in_flight = 1024;

    SocketTableFlood(uid_t uid, std::uint16_t target_port, FloodSize size = {})
        : m_child([uid, target_port, size](int report, int hold) {
              if (size.in_flight <= max_in_flight) run_child(uid, target_port, size, report, hold);
          }) {
        // The number of lines made, then the number of attempts queued.
        int counts[2] = {-1, -1};
        if (m_child.read_report(counts, sizeof counts)) {
            m_lines = counts[0];
            m_queued = counts[1];
        }
    }

    // TIME_WAIT lines the other user made, and attempts of theirs that were waiting on the server.
    [[nodiscard]] int lines() const { return m_lines; }
    [[nodiscard]] int queued() const { return m_queued; }

    // The lines of the kernel's IPv4 socket table as this process sees it, its heading included.
    static std::size_t table_lines() {
        std::ifstream table("/proc/self/net/tcp");
        std::size_t lines = 0;
        for (std::string line; std::getline(table, line);) ++lines;
        return lines;
    }

private:
    static std::int64_t now_ms() {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    }

    static sockaddr_in loopback(std::uint32_t host_order_address, std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(host_order_address);
        address.sin_port = htons(port);
        return address;
    }

    // One connection to `listener` from 127.0.0.x:port, closed by its client first so that the
    // client's end stays behind as a TIME_WAIT line; false when that source is taken.
    static bool leave_time_wait(int listener, const sockaddr_in& to, std::uint32_t from_address, std::uint16_t from_port) {
        int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0) return false;
        int reuse = 1;
        (void)::setsockopt(client, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        auto from = loopback(from_address, from_port);
        bool made = ::bind(client, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
                    ::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        int accepted = made ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        ::close(client);
        if (accepted >= 0) ::close(accepted);
        return accepted >= 0;
    }

    static int open_attempt(const sockaddr_in& to) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    [[noreturn]] static void run_child(uid_t uid, std::uint16_t target_port, FloodSize size, int report, int hold) {
        if (!become_user(uid)) ::_exit(1);
        const std::int64_t end = now_ms() + static_cast<std::int64_t>(size.budget.count()) * 1000;
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto own = loopback(INADDR_LOOPBACK, 0);
        socklen_t length = sizeof own;
        if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 ||
            ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&own), &length) != 0)
            ::_exit(1);

        // 30,000 source ports on each of 127.0.0.2, .3, ...: no ephemeral port of anyone is used.
        constexpr int ports_per_address = 30'000;
        constexpr std::uint16_t first_port = 20'000;
        int lines = 0;
        for (int i = 0; lines < size.time_wait_lines && i < 4 * size.time_wait_lines; ++i) {
            if (i % 1000 == 0 && now_ms() > end) break;
            auto from_address = INADDR_LOOPBACK + 1 + static_cast<std::uint32_t>(i / ports_per_address);
            auto from_port = static_cast<std::uint16_t>(first_port + i % ports_per_address);
            if (leave_time_wait(listener, own, from_address, from_port)) ++lines;
        }
        ::close(listener);

        auto target = loopback(INADDR_LOOPBACK, target_port);
        pollfd flight[max_in_flight + 1];
        int opened = 0;
        int live = 0;
        for (int i = 0; i < size.in_flight; ++i) {
            flight[i] = {open_attempt(target), POLLOUT, 0};
            ++opened;
            if (flight[i].fd >= 0) ++live;
        }
        // Queued once each handshake is done (the server may already have ended some).
        int queued = 0;
        int pending = live;
        while (pending > 0 && now_ms() < end) {
            if (::poll(flight, static_cast<nfds_t>(size.in_flight), 100) <= 0) continue;
            for (int i = 0; i < size.in_flight; ++i)
                if (flight[i].fd >= 0 && flight[i].events == POLLOUT && flight[i].revents) {
                    flight[i].events = POLLIN;
                    --pending;
                    if (!(flight[i].revents & (POLLERR | POLLHUP))) ++queued;
                }
        }
        int counts[2] = {lines, queued};
        if (::write(report, counts, sizeof counts) != sizeof counts) ::_exit(1);
        ::close(report);

        // Each attempt the server ends (or refuses) is replaced, until the parent lets go.
        flight[size.in_flight] = {hold, POLLIN, 0};
        for (int i = 0; i < size.in_flight; ++i) flight[i].events = POLLIN;
        while (live > 0 && now_ms() < end) {
            if (::poll(flight, static_cast<nfds_t>(size.in_flight + 1), 100) <= 0) continue;
            if (flight[size.in_flight].revents) break;
            for (int i = 0; i < size.in_flight; ++i) {
                if (flight[i].fd < 0 || !flight[i].revents) continue;
                ::close(flight[i].fd);
                flight[i].fd = opened < size.attempts ? open_attempt(target) : -1;
                flight[i].revents = 0;
                ++opened;
                if (flight[i].fd < 0) --live;
            }
        }
        ::_exit(0);
    }

    HeldChild m_child;
    int m_lines = -1;
    int m_queued = -1;
};

} // namespace norvalesk::testing
