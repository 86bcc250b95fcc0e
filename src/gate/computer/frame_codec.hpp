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

// Writes one frame, compact with sorted keys; on a socket a deadline bounds the whole write.
// While the write has to wait, a hang-up of `until_hangup_of` (a pipe's reading end, when given)
// ends it as Closed: a reader that has stopped reading must not outlive the side that wrote.
[[nodiscard]] FrameResult<void> write_frame(int fd, const Json& value, Deadline deadline = {},
                                            int until_hangup_of = -1);

// The writing half alone, for a payload that is already text (no bound but 2^32 - 1 bytes).
[[nodiscard]] FrameResult<void> write_payload(int fd, std::string_view payload, Deadline deadline = {},
                                              int until_hangup_of = -1);

} // namespace norvalesk::gate::computer::browser_bridge
