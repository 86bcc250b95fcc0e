#include "gate/computer/frame_codec.hpp"

#include "support/text.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvalesk::gate::computer::browser_bridge {

std::array<std::uint8_t, 4> encode_length(std::uint32_t length) {
    return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

std::uint32_t decode_length(const std::array<std::uint8_t, 4>& bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

namespace {

FrameError io_error(int error) { return {FrameErrorKind::Io, errno_text(error)}; }

FrameError timed_out() { return {FrameErrorKind::TimedOut, errno_text(ETIMEDOUT)}; }

// Waits until the descriptor is ready or the deadline passes.
FrameResult<void> await(int fd, short events, const Deadline& deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return std::unexpected(timed_out());
            timeout = static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
        }
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, timeout);
        if (ready < 0 && errno != EINTR) return std::unexpected(io_error(errno));
        if (ready > 0) return {};
    }
}

// One frame's write, with what it has seen of the watched input.
struct WriteState {
    const Deadline& deadline;
    InputWatch watch;
    bool is_socket = true;
    bool input_ended = false;
    Clock::time_point last_progress = Clock::now();
};

// Waits until the descriptor takes more bytes. Until the watched input hangs up the wait is
// bounded by the deadline alone; after that, also by the stall limit since the last progress.
FrameResult<void> await_writable(int fd, WriteState& state) {
    for (;;) {
        if (state.input_ended) {
            auto stalled_at = state.last_progress + state.watch.stall_limit;
            if (state.deadline && *state.deadline <= stalled_at) return await(fd, POLLOUT, state.deadline);
            auto ready = await(fd, POLLOUT, stalled_at);
            if (!ready && ready.error().kind == FrameErrorKind::TimedOut)
                return std::unexpected(FrameError{FrameErrorKind::Closed, "a outra entrada fechou durante a escrita"});
            return ready;
        }
        int timeout = -1;
        if (state.deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*state.deadline - Clock::now()).count();
            if (left <= 0) return std::unexpected(timed_out());
            timeout = static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
        }
        // Asking for no events still reports a hang-up, and reads nothing from the watched end.
        pollfd entries[2]{{fd, POLLOUT, 0}, {state.watch.fd, 0, 0}};
        int ready = ::poll(entries, state.watch.fd >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR) return std::unexpected(io_error(errno));
        if (ready <= 0) continue;
        if (entries[0].revents) return {};
        // A pipe hangs up as soon as its writer closes, with data still unread in it.
        state.input_ended = true;
        state.last_progress = std::max(state.last_progress, Clock::now());
    }
}

FrameResult<void> read_exactly(int fd, std::uint8_t* out, std::size_t size, const Deadline& deadline) {
    std::size_t done = 0;
    while (done < size) {
        if (auto ready = await(fd, POLLIN, deadline); !ready) return ready;
        ssize_t got = ::read(fd, out + done, size - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return std::unexpected(FrameError{FrameErrorKind::Closed, "fim da entrada no meio de um frame"});
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return std::unexpected(io_error(errno));
        }
    }
    return {};
}

// Sockets get MSG_NOSIGNAL, so a vanished reader is an error and never a signal.
ssize_t write_some(int fd, const char* data, std::size_t size, bool& is_socket) {
    if (is_socket) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0 || errno != ENOTSOCK) return sent;
        is_socket = false;
    }
    return ::write(fd, data, size);
}

FrameResult<void> write_all(int fd, std::string_view bytes, WriteState& state) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (auto ready = await_writable(fd, state); !ready) return ready;
        ssize_t sent = write_some(fd, bytes.data() + done, bytes.size() - done, state.is_socket);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            state.last_progress = Clock::now();
        } else if (sent < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return std::unexpected(io_error(errno));
        }
    }
    return {};
}

} // namespace

FrameResult<Json> read_frame(int fd, Deadline deadline) {
    std::array<std::uint8_t, 4> header{};
    if (auto got = read_exactly(fd, header.data(), header.size(), deadline); !got) return std::unexpected(got.error());
    std::uint32_t length = decode_length(header);
    if (length > max_read_frame_bytes)
        return std::unexpected(FrameError{FrameErrorKind::InvalidData, "frame acima do teto de 4 MiB"});
    std::string payload(length, '\0');
    if (auto got = read_exactly(fd, reinterpret_cast<std::uint8_t*>(payload.data()), length, deadline); !got)
        return std::unexpected(got.error());
    auto parsed = parse_bounded(payload);
    if (!parsed.error.empty()) return std::unexpected(FrameError{FrameErrorKind::InvalidData, std::move(parsed.error)});
    if (parsed.too_deep)
        return std::unexpected(FrameError{FrameErrorKind::InvalidData,
                                          concat("frame aninhado além de ", std::to_string(max_json_depth), " níveis")});
    return std::move(parsed.value);
}

FrameResult<void> write_payload(int fd, std::string_view payload, Deadline deadline, InputWatch watch) {
    if (payload.size() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(FrameError{FrameErrorKind::InvalidData, "frame grande demais"});
    auto header = encode_length(static_cast<std::uint32_t>(payload.size()));
    WriteState state{.deadline = deadline, .watch = watch};
    if (auto sent = write_all(fd, {reinterpret_cast<const char*>(header.data()), header.size()}, state); !sent)
        return sent;
    // Standard output is written with write(2) and holds no buffer of ours: nothing to flush.
    return write_all(fd, payload, state);
}

FrameResult<void> write_frame(int fd, const Json& value, Deadline deadline, InputWatch watch) {
    std::string payload;
    try {
        payload = value.dump();
    } catch (const Json::exception& error) {
        return std::unexpected(FrameError{FrameErrorKind::InvalidData, error.what()});
    }
    return write_payload(fd, payload, deadline, watch);
}

} // namespace norvalesk::gate::computer::browser_bridge
