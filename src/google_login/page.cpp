/*
 * Builds the sign-in page by joining three stretches of a fixed template around two values, the
 * configuration and the state. Both are written as JSON and then passed through js_literal,
 * because they land inside a script.
 */
#include "google_login/page.hpp"

#include "google_login/relay_page_html.hpp"
#include "support/json.hpp"

namespace norvalesk::google_login {

namespace {

constexpr std::string_view config_slot = "{{CONFIG}}";
constexpr std::string_view state_slot = "{{STATE}}";

} // namespace

std::string js_literal(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        // In JSON these characters can occur only inside strings, where the escape means the same
        // character, so the parsed value does not change.
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (json.substr(i, 3) == "\xE2\x80\xA8") {
            out += "\\u2028";
            // Skips two of the three bytes; the loop's own increment skips the last.
            i += 2;
        } else if (json.substr(i, 3) == "\xE2\x80\xA9") {
            out += "\\u2029";
            i += 2;
        } else
            out += c;
    }
    return out;
}

std::string render_page(const RelayConfig& config, std::string_view state) {
    // Both slots are located in the template itself, so a value that happens to contain a slot
    // marker is never substituted again.
    constexpr auto config_at = relay_page_html.find(config_slot);
    constexpr auto state_at = relay_page_html.find(state_slot);
    static_assert(config_at != std::string_view::npos && state_at != std::string_view::npos && config_at < state_at,
                  "the relay page needs its configuration slot before its state slot");
    std::string page;
    page.append(relay_page_html.substr(0, config_at));
    page.append(js_literal(relay_config_json(config)));
    // The unsigned length would wrap if the state slot came first, which the assertion above rules
    // out.
    page.append(relay_page_html.substr(config_at + config_slot.size(), state_at - config_at - config_slot.size()));
    page.append(js_literal(dump_compact(Json(std::string(state)))));
    page.append(relay_page_html.substr(state_at + state_slot.size()));
    return page;
}

} // namespace norvalesk::google_login
