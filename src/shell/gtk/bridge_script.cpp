/*
 * Builds page scripts by joining text, with plain strings passed through JSON so that quotes or
 * backslashes in them cannot end a literal early.
 */
#include "shell/gtk/bridge_script.hpp"

#include "shell/gtk/bridge_js.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

namespace norvalesk::shell::gtk {

std::string bridge_script(std::string_view window_label, std::string_view asset_base_url, std::string_view key,
                          std::string_view renderer) {
    Json config{{"windowLabel", window_label}, {"assetBase", asset_base_url}, {"key", key}, {"renderer", renderer}};
    return concat(bridge_js, "(", dump_compact(config), ");");
}

std::string delivery_script(std::string_view event, const std::string& listener_ids_json,
                            const std::string& payload_json) {
    // The guard makes this a no-op in a page without the bridge object. The ids and payload go in
    // as they are, so both must already be valid JSON.
    return concat("window.__NORVALESK__&&window.__NORVALESK__.__deliver(", dump_compact(Json(event)), ",",
                  listener_ids_json, ",", payload_json, ");");
}

} // namespace norvalesk::shell::gtk
