// Native-messaging frames from a pipe: every frame until the input ends, and each value read
// must come back unchanged through the writing half.
#include "fuzz_check.hpp"
#include "gate/computer/frame_codec.hpp"

#include <cstdint>
#include <string>
#include <unistd.h>

using namespace norvalesk::gate::computer::browser_bridge;

namespace {

// The driver caps inputs below a pipe's buffer, so the whole input fits before the first read.
constexpr std::size_t pipe_room = 65536;

bool fill_pipe(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        auto wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= pipe_room) return 0;
    int ends[2];
    FUZZ_CHECK(::pipe(ends) == 0);
    FUZZ_CHECK(fill_pipe(ends[1], data, size));
    ::close(ends[1]);
    for (;;) {
        auto frame = read_frame(ends[0], deadline_after(std::chrono::seconds(5)));
        if (!frame) {
            FUZZ_CHECK(frame.error().kind != FrameErrorKind::TimedOut && frame.error().kind != FrameErrorKind::Io);
            break;
        }
        int back[2];
        FUZZ_CHECK(::pipe(back) == 0);
        auto text = frame->dump();
        if (text.size() + 4 < pipe_room) {
            FUZZ_CHECK(write_frame(back[1], *frame).has_value());
            ::close(back[1]);
            back[1] = -1;
            auto again = read_frame(back[0], deadline_after(std::chrono::seconds(5)));
            FUZZ_CHECK(again.has_value() && *again == *frame);
        }
        if (back[1] >= 0) ::close(back[1]);
        ::close(back[0]);
    }
    ::close(ends[0]);
    return 0;
}
