/*
 * Formats the system clock as UTC text, either as ISO 8601 or as a stamp without dashes and
 * colons. Seconds since 1970 are split into whole days, which civil_from_days turns into a date,
 * and a rest that gives the time of day; the file stamp is made from the finished text.
 */
#include "gate/clock.hpp"

#include <chrono>
#include <cstdio>

namespace norvalesk::gate::clock {

namespace {

struct CivilDate {
    std::uint64_t year;
    unsigned month;
    unsigned day;
};

// Days since the epoch to a proleptic Gregorian date, on 400-year eras; only
// non-negative day counts reach here, so every division is unsigned.
CivilDate civil_from_days(std::uint64_t days) {
    // Shifts day zero to 1 March of year 0, so each counted year ends with February and its leap
    // day. For days = 0, z is 719468, era is 4 and day_of_era is 135080, which gives year_of_era
    // 369 and day_of_year 306.
    const std::uint64_t z = days + 719468;
    const std::uint64_t era = z / 146097;
    const std::uint64_t day_of_era = z - era * 146097;
    const std::uint64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::uint64_t month_index = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
    // Months count from March: index 10 is January, so the month is 10 - 9 = 1 and the year rises
    // by one, 369 + 1600 + 1 = 1970.
    const auto month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
    const std::uint64_t year = year_of_era + 400 * era + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

} // namespace

std::string iso8601_utc_from_seconds(std::int64_t seconds) {
    // Negative seconds are clamped to zero; the unsigned conversion would otherwise make them a
    // huge day count.
    const std::uint64_t total = seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
    const CivilDate date = civil_from_days(total / 86400);
    const std::uint64_t second_of_day = total % 86400;
    char text[64];
    std::snprintf(text, sizeof text, "%04llu-%02u-%02uT%02u:%02u:%02uZ", static_cast<unsigned long long>(date.year),
                  date.month, date.day, static_cast<unsigned>(second_of_day / 3600),
                  static_cast<unsigned>(second_of_day % 3600 / 60), static_cast<unsigned>(second_of_day % 60));
    return text;
}

std::string file_stamp_from_iso8601(std::string_view iso8601) {
    std::string stamp;
    stamp.reserve(iso8601.size());
    // "1970-01-01T00:00:00Z" becomes "19700101T000000Z".
    for (const char c : iso8601) {
        if (c != '-' && c != ':') stamp.push_back(c);
    }
    return stamp;
}

std::string now_iso8601_utc() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // Flooring keeps a clock just before 1970 negative, so it reads as the epoch.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
    return iso8601_utc_from_seconds(seconds);
}

std::string now_file_stamp() { return file_stamp_from_iso8601(now_iso8601_utc()); }

} // namespace norvalesk::gate::clock
