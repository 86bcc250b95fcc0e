#pragma once

#include "gate/computer/browser_bridge_fd.hpp"
#include "support/json.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>

namespace norvalesk::gate::computer::browser_bridge {

// Frames of native messaging: a 4-byte little-endian length, then one JSON value as UTF-8.
inline constexpr std::uint32_t max_read_frame_bytes = 4194304;

enum class FrameErrorKind {
    Closed,      // end of input (before or inside a frame)
    TimedOut,    // the deadline passed
    Io,          // the system refused the read or write
    InvalidData, // too long, not JSON, nested too deep, or not serialisable
};

struct FrameError {
    FrameErrorKind kind;
    std::string text;
};

template<typename T>
using FrameResult = std::expected<T, FrameError>;

[[nodiscard]] std::array<std::uint8_t, 4> encode_length(std::uint32_t length);
[[nodiscard]] std::uint32_t decode_length(const std::array<std::uint8_t, 4>& bytes);

// Reads one frame from a pipe or a connected stream socket, all of it before the deadline; a value
// nested deeper than max_json_depth is refused as invalid data.
[[nodiscard]] FrameResult<Json> read_frame(int fd, Deadline deadline = {});

// An input a write keeps an eye on while it waits (a pipe's reading end, when given). Once that
// input has hung up, a reader that takes nothing for `stall_limit` ends the write as Closed:
// what the input sent before it ended still reaches a reader that reads, and one that has stopped
// reading cannot keep the writer alive after the side that wrote has gone.
struct InputWatch {
    int fd = -1;
    std::chrono::milliseconds stall_limit{5'000};
};

// Writes one frame, compact with sorted keys; on a socket a deadline bounds the whole write.
[[nodiscard]] FrameResult<void> write_frame(int fd, const Json& value, Deadline deadline = {},
                                            InputWatch watch = {});

// The writing half alone, for a payload that is already text (no bound but 2^32 - 1 bytes).
[[nodiscard]] FrameResult<void> write_payload(int fd, std::string_view payload, Deadline deadline = {},
                                              InputWatch watch = {});

} // namespace norvalesk::gate::computer::browser_bridge
