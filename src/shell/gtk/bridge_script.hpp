#pragma once

#include <string>
#include <string_view>

namespace norvalesk::shell::gtk {

// The page half of the command bridge for one window, ready to inject at document start. `key` goes
// with every call, so the native half can tell the page's calls from other frames' posts; `renderer`
// (data-renderer on the root element) tells the page's style sheet how the engine composites.
[[nodiscard]] std::string bridge_script(std::string_view window_label, std::string_view asset_base_url,
                                        std::string_view key, std::string_view renderer);

// Script that hands one event to the listeners a page registered for it.
[[nodiscard]] std::string delivery_script(std::string_view event, const std::string& listener_ids_json,
                                          const std::string& payload_json);

} // namespace norvalesk::shell::gtk
