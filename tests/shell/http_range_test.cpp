#include "shell/http_range.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace norvalesk::shell {
namespace {

constexpr RangeDecision whole{};
constexpr RangeDecision unsatisfiable{RangeOutcome::Unsatisfiable, {}};
constexpr RangeDecision partial(std::uint64_t first, std::uint64_t last) {
    return {RangeOutcome::Partial, {first, last}};
}

struct RangeCase {
    std::string header;
    std::uint64_t size;
    RangeDecision expected;
};

TEST(HttpRange, DecidesSingleRangesAndIgnoresWhatItCannotServe) {
    const std::vector<RangeCase> cases = {
        // Closed, open-ended and suffix ranges.
        {"bytes=0-0", 1000, partial(0, 0)},
        {"bytes=0-999", 1000, partial(0, 999)},
        {"bytes=10-19", 1000, partial(10, 19)},
        {"bytes=500-", 1000, partial(500, 999)},
        {"bytes=0-", 1000, partial(0, 999)},
        {"bytes=-1", 1000, partial(999, 999)},
        {"bytes=-100", 1000, partial(900, 999)},
        // The end past the file is cut to the last byte; a suffix longer than the file is all of it.
        {"bytes=990-5000", 1000, partial(990, 999)},
        {"bytes=-5000", 1000, partial(0, 999)},
        {"bytes=0-99999999999999999999999", 1000, partial(0, 999)},
        {"bytes=-99999999999999999999999", 1000, partial(0, 999)},
        // Ranges of a 4 GiB file are not truncated to 32 bits.
        {"bytes=4294967296-", 4294967300ULL, partial(4294967296ULL, 4294967299ULL)},
        // Starts at or after the end, or asks for zero bytes.
        {"bytes=1000-", 1000, unsatisfiable},
        {"bytes=1000-1005", 1000, unsatisfiable},
        {"bytes=99999999999999999999999-", 1000, unsatisfiable},
        {"bytes=-0", 1000, unsatisfiable},
        {"bytes=0-", 0, unsatisfiable},
        // An empty file has no byte for a 206: a suffix range gets its empty whole body.
        {"bytes=-10", 0, whole},
        // Unit and list syntax: case-insensitive unit, white space and empty elements allowed.
        {"BYTES=1-2", 1000, partial(1, 2)},
        {"bytes= 1-2 ", 1000, partial(1, 2)},
        {"bytes=1-2,", 1000, partial(1, 2)},
        {"bytes=, 1-2", 1000, partial(1, 2)},
        // Malformed headers and units other than bytes are ignored: the whole file.
        {"", 1000, whole},
        {"bytes", 1000, whole},
        {"bytes=", 1000, whole},
        {"bytes=-", 1000, whole},
        {"bytes=5-2", 1000, whole},
        {"bytes=abc", 1000, whole},
        {"bytes=1-2x", 1000, whole},
        {"bytes=+1-2", 1000, whole},
        {"bytes=1--2", 1000, whole},
        {"bytes=0x10-", 1000, whole},
        {"items=0-5", 1000, whole},
        {"bytesx=0-5", 1000, whole},
        // Several ranges are answered with the whole file rather than multipart.
        {"bytes=0-1,5-6", 1000, whole},
        {"bytes=-1,0-0", 1000, whole},
    };
    for (const auto& [header, size, expected] : cases) {
        SCOPED_TRACE("Range: " + header + " size " + std::to_string(size));
        RangeDecision got = decide_range(header, size);
        EXPECT_EQ(got.outcome, expected.outcome);
        if (expected.outcome == RangeOutcome::Partial) {
            EXPECT_EQ(got.range, expected.range);
        }
    }
}

TEST(HttpRange, WritesContentRangeFor206And416) {
    EXPECT_EQ(content_range_value(partial(0, 99), 1000), "bytes 0-99/1000");
    EXPECT_EQ(content_range_value(partial(4294967296ULL, 4294967299ULL), 4294967300ULL),
              "bytes 4294967296-4294967299/4294967300");
    EXPECT_EQ(content_range_value(unsatisfiable, 1000), "bytes */1000");
    EXPECT_EQ(content_range_value(unsatisfiable, 0), "bytes */0");
}

} // namespace
} // namespace norvalesk::shell
