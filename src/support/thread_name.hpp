#pragma once

#include <string_view>

namespace norvalesk::support {

// Names the calling thread; Linux keeps at most 15 bytes, so longer names are cut.
void set_thread_name(std::string_view name);

} // namespace norvalesk::support
