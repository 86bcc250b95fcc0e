#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvalesk::shell {

// One byte range with both ends included, as Content-Range writes it.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    [[nodiscard]] std::uint64_t length() const { return last - first + 1; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

enum class RangeOutcome {
    // Serve the whole file with 200: no Range, a unit other than bytes, a malformed header,
    // or several ranges (the server may always ignore Range; it never sends multipart).
    Whole,
    // Serve `range` with 206.
    Partial,
    // Answer 416 with "Content-Range: bytes */size".
    Unsatisfiable,
};

struct RangeDecision {
    RangeOutcome outcome = RangeOutcome::Whole;
    ByteRange range;
    friend bool operator==(const RangeDecision&, const RangeDecision&) = default;
};

// Applies a Range header value to a file of `size` bytes (single range only).
[[nodiscard]] RangeDecision decide_range(std::string_view header, std::uint64_t size);

// "bytes 0-99/1000" for a 206, "bytes */1000" for a 416.
[[nodiscard]] std::string content_range_value(const RangeDecision& decision, std::uint64_t size);

} // namespace norvalesk::shell
