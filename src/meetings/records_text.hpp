#pragma once

#include "meetings/records.hpp"

#include <string>
#include <vector>

namespace norvalesk::meetings {

// The compact JSON of `meetings_list` and `meetings_get`, written straight from the records: the
// same bytes as the records' to_json() dumped compactly (keys in declared order, invalid UTF-8 as
// U+FFFD), without building a JSON tree first. A large library's list and a long meeting are
// what the meetings view waits for.
[[nodiscard]] std::string json_text(const std::vector<MeetingRecord>& meetings);
[[nodiscard]] std::string json_text(const MeetingDetail& detail);

} // namespace norvalesk::meetings
