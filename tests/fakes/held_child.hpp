#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

namespace norvalesk::testing {

// A forked child that reports to the parent through one pipe and may wait on another until the
// parent lets go (its end reads as closed then). `body(report, hold)` runs in the child and must
// end with _exit; only system calls may run there, as fork() in a threaded process requires.
class HeldChild {
public:
    template<typename Body>
    explicit HeldChild(Body body) {
        int report[2];
        int hold[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(report[0]);
            ::close(report[1]);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            body(report[1], hold[0]);
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        m_report = report[0];
        m_hold = hold[1];
    }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;
    ~HeldChild() {
        if (m_report >= 0) ::close(m_report);
        if (m_hold >= 0) ::close(m_hold);
        if (m_child > 0) ::waitpid(m_child, nullptr, 0);
    }

    // Fills `out` with the child's report; false when the child ended before it was complete.
    bool read_report(void* out, std::size_t size) {
        auto* bytes = static_cast<char*>(out);
        std::size_t got = 0;
        while (m_report >= 0 && got < size) {
            auto n = ::read(m_report, bytes + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return got == size;
    }

    // Blocks the child until the parent lets go.
    static void wait_for_release(int hold) {
        char ignored;
        (void)::read(hold, &ignored, 1);
    }

private:
    pid_t m_child = -1;
    int m_report = -1;
    int m_hold = -1;
};

} // namespace norvalesk::testing
