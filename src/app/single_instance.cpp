/*
 * Decides through a non-blocking file lock whether this process is the first for its data folder,
 * and lets a later start signal the first one over a Unix socket. claim() takes the lock before it
 * touches the socket, so only the lock holder unlinks and rebinds that path. In the first process
 * a listener thread accepts connections, checks the peer's user and the request text, then runs
 * the callback it shares with on_raise_request() under a mutex. A pipe lets the destructor wake
 * and join that thread before the socket file goes.
 */
#include "app/single_instance.hpp"

#include "support/text.hpp"
#include "support/thread_name.hpp"
#include "support/unix_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace norvalesk::app {

namespace {

// Six bytes with the newline. Sender and listener share this constant, and the listener's 16-byte
// buffer must stay at least as long.
constexpr std::string_view raise_request = "raise\n";

std::string os_error(std::string_view what) { return concat(what, ": ", std::strerror(errno)); }

// Best effort: a failed connection or write is dropped, and claim() still reports Role::Second.
void ask_first_instance_to_raise(const std::filesystem::path& socket_path) {
    if (auto fd = support::connect_unix(socket_path)) (void)support::write_all(fd->get(), raise_request);
}

support::UniqueFd listen_on(const std::filesystem::path& socket_path) {
    ::unlink(socket_path.c_str()); // left behind by a process that died
    auto fd = support::listen_unix(socket_path, 4);
    // An empty descriptor makes the constructor start no listener; claim() still succeeds as
    // First, only without raise requests.
    if (!fd) return {};
    chmod(socket_path.c_str(), 0600);
    return std::move(*fd);
}

// A peer whose uid cannot be read counts as a stranger.
bool peer_is_us(int fd) {
    auto uid = support::peer_uid(fd);
    return uid && *uid == getuid();
}

} // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::filesystem::path& data_dir) {
    std::error_code error;
    std::filesystem::create_directories(data_dir, error);
    if (error) return failure(concat("cannot create ", data_dir.string(), ": ", error.message()));

    auto lock_path = data_dir / "instance.lock";
    auto socket_path = data_dir / "instance.sock";
    // O_CLOEXEC matters for the lock: a program that inherited this descriptor would keep the
    // flock held after this process exits.
    support::UniqueFd lock_fd(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_fd.valid()) return failure(os_error("cannot open " + lock_path.string()));
    if (flock(lock_fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because closing the descriptor may overwrite errno.
        int lock_error = errno;
        lock_fd.reset();
        if (lock_error != EWOULDBLOCK) return failure(concat("cannot lock ", lock_path.string(), ": ", std::strerror(lock_error)));
        ask_first_instance_to_raise(socket_path);
        return std::unique_ptr<SingleInstance>(new SingleInstance(Role::Second, {}, {}, {}));
    }
    // With the lock held, a socket file at this path belongs to no running first instance, so it
    // may be unlinked.
    auto listen_fd = listen_on(socket_path);
    return std::unique_ptr<SingleInstance>(
        new SingleInstance(Role::First, std::move(lock_fd), std::move(listen_fd), socket_path));
}

SingleInstance::SingleInstance(Role role, support::UniqueFd lock_fd, support::UniqueFd listen_fd,
                               std::filesystem::path socket_path)
    : m_role(role), m_lock_fd(std::move(lock_fd)), m_listen_fd(std::move(listen_fd)), m_socket_path(std::move(socket_path)) {
    int wake[2];
    // Without the pipe the destructor could not wake the thread and its join would never return,
    // so both descriptors are required.
    if (m_listen_fd.valid() && pipe2(wake, O_CLOEXEC) == 0) {
        m_wake_read.reset(wake[0]);
        m_wake_write.reset(wake[1]);
        m_listener = std::thread([this] {
            support::set_thread_name("instance-listen");
            listen_loop();
        });
    }
}

// Must not run on the listener thread, for instance from the callback, since a thread cannot join
// itself.
SingleInstance::~SingleInstance() {
    if (m_listener.joinable()) {
        (void)support::write_all(m_wake_write.get(), "x");
        m_listener.join();
    }
    if (m_listen_fd.valid()) ::unlink(m_socket_path.c_str());
    // The lock goes last, with the members, once the socket is gone.
}

void SingleInstance::on_raise_request(std::function<void()> callback) {
    std::scoped_lock lock(m_callback_mutex);
    m_callback = std::make_shared<std::function<void()>>(std::move(callback));
}

void SingleInstance::listen_loop() {
    for (;;) {
        pollfd fds[] = {{m_listen_fd.get(), POLLIN, 0}, {m_wake_read.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the socket, so shutdown wins when both are ready.
        if (fds[1].revents) return;
        support::UniqueFd client(accept4(m_listen_fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.valid()) continue;
        char buffer[16] = {};
        pollfd readable{client.get(), POLLIN, 0};
        // The uid is checked before any byte is read, and the one-second poll limits how long a
        // silent client can hold up the loop. The signed cast lets a failed read, -1, compare as
        // too short.
        bool asked = peer_is_us(client.get()) && poll(&readable, 1, 1000) == 1
                     && read(client.get(), buffer, sizeof(buffer)) >= static_cast<ssize_t>(raise_request.size())
                     && std::string_view(buffer, raise_request.size()) == raise_request;
        client.reset();
        if (!asked) continue;
        std::shared_ptr<std::function<void()>> callback;
        {
            // Copied under the mutex but called outside it, so the callback may itself call
            // on_raise_request() without a deadlock.
            std::scoped_lock lock(m_callback_mutex);
            callback = m_callback;
        }
        if (callback) (*callback)();
    }
}

} // namespace norvalesk::app
