#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace norvalesk::testing {

// While it lives, the calling thread, and the threads and processes it starts meanwhile, are in a
// network namespace of their own with loopback up: a test that floods the socket table or narrows
// the port range leaves the machine's own alone. Where the test may not make one (without root)
// nothing changes and entered() is false.
class PrivateLoopback {
public:
    PrivateLoopback() : m_original(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
        if (m_original < 0 || ::unshare(CLONE_NEWNET) != 0) return;
        m_entered = true;
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        m_up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        ::close(fd);
    }
    PrivateLoopback(const PrivateLoopback&) = delete;
    PrivateLoopback& operator=(const PrivateLoopback&) = delete;
    ~PrivateLoopback() {
        if (m_entered) (void)::setns(m_original, CLONE_NEWNET);
        if (m_original >= 0) ::close(m_original);
    }

    // Whether the thread is in a namespace of its own with loopback up.
    [[nodiscard]] bool entered() const { return m_entered && m_up; }

private:
    int m_original;
    bool m_entered = false;
    bool m_up = false;
};

} // namespace norvalesk::testing
