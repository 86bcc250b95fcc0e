#include "support/sock_diag.hpp"

#include "support/fd.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace norvalesk::support {

namespace {

// The answer to one exact lookup is a single short message; anything longer is refused.
constexpr std::size_t max_answer_bytes = 8192;
// The kernel answers at once; this only keeps a stuck kernel from holding a server.
constexpr timeval answer_timeout{.tv_sec = 1, .tv_usec = 0};

std::atomic<std::uint32_t> next_sequence{1};

void put_address(const TcpEndpoint& endpoint, __be32 (&out)[4]) {
    if (endpoint.is_ipv4())
        std::memcpy(out, endpoint.address.data() + 12, 4);
    else
        std::memcpy(out, endpoint.address.data(), 16);
}

TcpEndpoint endpoint_from(std::uint8_t family, const __be32 (&address)[4], __be16 port) {
    TcpEndpoint endpoint;
    if (family == AF_INET) {
        endpoint.address[10] = endpoint.address[11] = 0xff;
        std::memcpy(endpoint.address.data() + 12, address, 4);
    } else {
        std::memcpy(endpoint.address.data(), address, 16);
    }
    endpoint.port = ntohs(port);
    return endpoint;
}

struct Request {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

} // namespace

Result<std::optional<SocketOwner>> tcp_socket_owner(const TcpEndpoint& local, const TcpEndpoint& remote) {
    UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink.valid()) return failure("sock_diag: " + errno_text(errno));
    (void)::setsockopt(netlink.get(), SOL_SOCKET, SO_RCVTIMEO, &answer_timeout, sizeof answer_timeout);

    // An IPv4 pair is looked up as IPv4 even when a dual-stack socket holds it: the kernel keeps
    // both kinds in one table and finds either by its IPv4 addresses.
    bool ipv4 = local.is_ipv4() && remote.is_ipv4();
    Request request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = next_sequence.fetch_add(1, std::memory_order_relaxed);
    request.body.sdiag_family = ipv4 ? AF_INET : AF_INET6;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = htons(local.port);
    request.body.id.idiag_dport = htons(remote.port);
    put_address(local, request.body.id.idiag_src);
    put_address(remote, request.body.id.idiag_dst);
    request.body.id.idiag_cookie[0] = request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent = 0;
    do {
        sent = ::sendto(netlink.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                        sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof request)) return failure("sock_diag: " + errno_text(errno));

    alignas(nlmsghdr) char answer[max_answer_bytes];
    for (;;) {
        ssize_t got = ::recv(netlink.get(), answer, sizeof answer, MSG_TRUNC);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failure("sock_diag: " + errno_text(errno));
        if (static_cast<std::size_t>(got) > sizeof answer) return failure("sock_diag: answer too long");
        auto length = static_cast<unsigned>(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_seq != request.header.nlmsg_seq) continue;
            if (message->nlmsg_type == NLMSG_ERROR) {
                if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return failure("sock_diag: short error");
                int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
                if (error == ENOENT) return std::nullopt;
                return failure("sock_diag: " + errno_text(error));
            }
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return failure("sock_diag: unexpected answer");
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            // Without a connection of that pair the kernel may answer a listener on the first
            // end's port; only the very pair, held by a live socket, counts.
            if (found->idiag_state == TCP_LISTEN || found->idiag_inode == 0 ||
                endpoint_from(found->idiag_family, found->id.idiag_src, found->id.idiag_sport) != local ||
                endpoint_from(found->idiag_family, found->id.idiag_dst, found->id.idiag_dport) != remote)
                return std::nullopt;
            return SocketOwner{static_cast<uid_t>(found->idiag_uid), found->idiag_inode};
        }
    }
}

} // namespace norvalesk::support
