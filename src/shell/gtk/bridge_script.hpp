#pragma once

#include <string>
#include <string_view>

namespace norvalesk::shell::gtk {

// The page half of the command bridge for one window, ready to inject at document start. `key` goes
// with every call, so the native half can tell the page's calls from other frames' posts.
[[nodiscard]] std::string bridge_script(std::string_view window_label, std::string_view asset_base_url,
                                        std::string_view key);

// Script that hands one event to the listeners a page registered for it.
[[nodiscard]] std::string delivery_script(std::string_view event, const std::string& listener_ids_json,
                                          const std::string& payload_json);

} // namespace norvalesk::shell::gtk
