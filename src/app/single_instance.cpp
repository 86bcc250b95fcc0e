#include "app/single_instance.hpp"

#include "support/thread_name.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include "support/text.hpp"
#include <optional>
#include <system_error>

namespace norvalesk::app {

namespace {

constexpr std::string_view raise_request = "raise\n";

std::string os_error(std::string_view what) { return concat(what, ": ", std::strerror(errno)); }

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

void ask_first_instance_to_raise(const std::filesystem::path& socket_path) {
    auto address = socket_address(socket_path);
    if (!address) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0)
        (void)!write(fd, raise_request.data(), raise_request.size());
    close(fd);
}

int listen_on(const std::filesystem::path& socket_path) {
    auto address = socket_address(socket_path);
    if (!address) return -1;
    ::unlink(socket_path.c_str()); // left behind by a process that died
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    chmod(socket_path.c_str(), 0600);
    return fd;
}

bool peer_is_us(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == getuid();
}

} // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::filesystem::path& data_dir) {
    std::error_code error;
    std::filesystem::create_directories(data_dir, error);
    if (error) return failure(concat("cannot create ", data_dir.string(), ": ", error.message()));

    auto lock_path = data_dir / "instance.lock";
    auto socket_path = data_dir / "instance.sock";
    int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) return failure(os_error("cannot open " + lock_path.string()));
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        int lock_error = errno;
        close(lock_fd);
        if (lock_error != EWOULDBLOCK) return failure(concat("cannot lock ", lock_path.string(), ": ", std::strerror(lock_error)));
        ask_first_instance_to_raise(socket_path);
        return std::unique_ptr<SingleInstance>(new SingleInstance(Role::Second, -1, -1, {}));
    }
    int listen_fd = listen_on(socket_path);
    return std::unique_ptr<SingleInstance>(new SingleInstance(Role::First, lock_fd, listen_fd, socket_path));
}

SingleInstance::SingleInstance(Role role, int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : m_role(role), m_lock_fd(lock_fd), m_listen_fd(listen_fd), m_socket_path(std::move(socket_path)) {
    if (m_listen_fd >= 0 && pipe2(m_wake_pipe, O_CLOEXEC) == 0)
        m_listener = std::thread([this] {
            support::set_thread_name("instance-listen");
            listen_loop();
        });
}

SingleInstance::~SingleInstance() {
    if (m_listener.joinable()) {
        (void)!write(m_wake_pipe[1], "x", 1);
        m_listener.join();
    }
    for (int fd : {m_wake_pipe[0], m_wake_pipe[1], m_listen_fd})
        if (fd >= 0) close(fd);
    if (m_listen_fd >= 0) ::unlink(m_socket_path.c_str());
    if (m_lock_fd >= 0) close(m_lock_fd);
}

void SingleInstance::on_raise_request(std::function<void()> callback) {
    std::scoped_lock lock(m_callback_mutex);
    m_callback = std::make_shared<std::function<void()>>(std::move(callback));
}

void SingleInstance::listen_loop() {
    for (;;) {
        pollfd fds[] = {{m_listen_fd, POLLIN, 0}, {m_wake_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        int client = accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        char buffer[16] = {};
        pollfd readable{client, POLLIN, 0};
        bool asked = peer_is_us(client) && poll(&readable, 1, 1000) == 1
                     && read(client, buffer, sizeof(buffer)) >= static_cast<ssize_t>(raise_request.size())
                     && std::string_view(buffer, raise_request.size()) == raise_request;
        close(client);
        if (!asked) continue;
        std::shared_ptr<std::function<void()>> callback;
        {
            std::scoped_lock lock(m_callback_mutex);
            callback = m_callback;
        }
        if (callback) (*callback)();
    }
}

} // namespace norvalesk::app
