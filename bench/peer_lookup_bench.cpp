// Who holds the other end of one loopback connection, asked of the kernel for that one pair
// (NETLINK_SOCK_DIAG) against reading the socket tables line by line, on a quiet table and on one
// with 60,000 TIME_WAIT lines, for the connection itself and for a pair that no socket has (the
// whole table read). Needs root: the lines are made in a network namespace of its own.
#include "support/loopback_peer.hpp"
#include "support/sock_diag.hpp"

#include "fakes/private_loopback.hpp"
#include "fakes/socket_table_flood.hpp"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using norvalesk::support::TcpEndpoint;

TcpEndpoint endpoint_of(const sockaddr_in& address) {
    TcpEndpoint endpoint;
    endpoint.address[10] = endpoint.address[11] = 0xff;
    std::memcpy(endpoint.address.data() + 12, &address.sin_addr, 4);
    endpoint.port = ntohs(address.sin_port);
    return endpoint;
}

// One live connection on 127.0.0.1; the pair is the client's, as a server looks its peer up.
struct Connection {
    Connection() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        sockaddr_in own{};
        length = sizeof own;
        ::getsockname(client, reinterpret_cast<sockaddr*>(&own), &length);
        local = endpoint_of(own);
        remote = endpoint_of(address);
        ready = accepted >= 0;
    }
    ~Connection() {
        ::close(accepted);
        ::close(client);
        ::close(listener);
    }
    int listener = -1;
    int client = -1;
    int accepted = -1;
    TcpEndpoint local;
    TcpEndpoint remote;
    bool ready = false;
};

// The flooded runs come after the quiet ones: the lines are made when the first of them starts,
// and stay for the kernel's TIME_WAIT period (60 s), longer than those runs take.
std::size_t flooded_table_lines() {
    static const std::size_t lines = [] {
        norvalesk::testing::FloodSize size;
        size.in_flight = 0;
        size.attempts = 0;
        norvalesk::testing::SocketTableFlood flood(::geteuid(), 0, size);
        return norvalesk::testing::SocketTableFlood::table_lines();
    }();
    return lines;
}

enum class Table { Quiet, Flooded };

void register_lookups(const Connection& connection, Table table) {
    auto name = [table](const char* way) {
        return std::string(way) + (table == Table::Quiet ? "/quiet_table" : "/60k_time_wait_lines");
    };
    auto prepare = [table](benchmark::State& state) {
        state.counters["table_lines"] = static_cast<double>(
            table == Table::Quiet ? norvalesk::testing::SocketTableFlood::table_lines() : flooded_table_lines());
    };
    benchmark::RegisterBenchmark(name("sock_diag").c_str(), [&connection, prepare](benchmark::State& state) {
        prepare(state);
        for (auto _ : state) {
            auto owner = norvalesk::support::tcp_socket_owner(connection.local, connection.remote);
            if (!owner || !*owner) state.SkipWithError("the kernel did not find the connection");
            benchmark::DoNotOptimize(owner);
        }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(name("table_scan").c_str(), [&connection, prepare](benchmark::State& state) {
        prepare(state);
        for (auto _ : state) {
            auto owner = norvalesk::support::socket_owner_in_kernel_tables(connection.local, connection.remote);
            if (!owner) state.SkipWithError("the table did not list the connection");
            benchmark::DoNotOptimize(owner);
        }
    })->Unit(benchmark::kMicrosecond);
    // A pair no socket has, as for a peer that closed before the lookup: the scan reads every line.
    auto absent = connection.remote;
    absent.port = 1;
    benchmark::RegisterBenchmark(name("sock_diag_absent").c_str(), [&connection, absent, prepare](benchmark::State& state) {
        prepare(state);
        for (auto _ : state) {
            auto owner = norvalesk::support::tcp_socket_owner(connection.local, absent);
            if (owner && *owner) state.SkipWithError("the kernel found a pair no socket has");
            benchmark::DoNotOptimize(owner);
        }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(name("table_scan_absent").c_str(), [&connection, absent, prepare](benchmark::State& state) {
        prepare(state);
        for (auto _ : state) {
            auto owner = norvalesk::support::socket_owner_in_kernel_tables(connection.local, absent);
            if (owner) state.SkipWithError("the table listed a pair no socket has");
            benchmark::DoNotOptimize(owner);
        }
    })->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    norvalesk::testing::PrivateLoopback loopback;
    if (::geteuid() != 0 || !loopback.entered()) {
        std::fprintf(stderr, "bench_peer_lookup: needs root, for a network namespace of its own\n");
        return 1;
    }
    Connection connection;
    if (!connection.ready) {
        std::fprintf(stderr, "bench_peer_lookup: no loopback connection\n");
        return 1;
    }
    register_lookups(connection, Table::Quiet);
    register_lookups(connection, Table::Flooded);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
