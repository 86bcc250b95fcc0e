/*
 * Checks how seconds since 1970 become an ISO 8601 text in UTC, and how the file stamp is made
 * from that text by leaving out its hyphens and colons.
 */
#include "gate/clock.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace norvalesk::gate::clock {
namespace {

TEST(ClockTest, FormatsSecondsSinceTheEpoch) {
    struct Case {
        std::int64_t seconds;
        const char* iso;
        const char* stamp;
    };
    // Times before 1970 are held at the epoch. 2000 has a 29 February and 2100 has none, so
    // 4107456000 plus one day is already 1 March. Year 10000 takes five digits.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z", "19700101T000000Z"},
        {-1, "1970-01-01T00:00:00Z", "19700101T000000Z"},
        {-86400 * 400, "1970-01-01T00:00:00Z", "19700101T000000Z"},
        {951782400, "2000-02-29T00:00:00Z", "20000229T000000Z"},
        {951868799, "2000-02-29T23:59:59Z", "20000229T235959Z"},
        {4107542400, "2100-03-01T00:00:00Z", "21000301T000000Z"},
        {4107456000, "2100-02-28T00:00:00Z", "21000228T000000Z"},
        {1797245189, "2026-12-14T10:46:29Z", "20261214T104629Z"},
        {1704067199, "2023-12-31T23:59:59Z", "20231231T235959Z"},
        {253402300800, "10000-01-01T00:00:00Z", "100000101T000000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::string iso = iso8601_utc_from_seconds(c.seconds);
        EXPECT_EQ(iso, c.iso);
        EXPECT_EQ(file_stamp_from_iso8601(iso), c.stamp);
    }
}

TEST(ClockTest, NowHasTheRecordShape) {
    const std::regex iso(R"(\d{4,}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    const std::regex stamp(R"(\d{8,}T\d{6}Z)");
    EXPECT_TRUE(std::regex_match(now_iso8601_utc(), iso));
    EXPECT_TRUE(std::regex_match(now_file_stamp(), stamp));
    // Comparing as text works because four-digit years sort in time order, and a longer text sorts
    // after its own prefix.
    EXPECT_GE(now_iso8601_utc(), "2024");
}

} // namespace
} // namespace norvalesk::gate::clock
