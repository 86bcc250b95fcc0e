/*
 * Decides whether the web engine should paint through shared memory, from the environment variable
 * and the render nodes this process can open. apply_renderer_choice writes the decision into the
 * environment and current_renderer_form reads it back from there, so the environment is the only
 * state they share and the first must run before the second.
 */
#include "shell/renderer_choice.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace norvalesk::shell {

bool is_render_node(std::string_view name) {
    constexpr std::string_view prefix = "renderD";
    // A bare "renderD" has to be refused here, since all_of is true for an empty rest.
    // "renderD128" passes and "card0" does not.
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
    return std::ranges::all_of(name.substr(prefix.size()), [](char c) { return c >= '0' && c <= '9'; });
}

RendererChoice choose_renderer(std::optional<std::string_view> user_setting, const DeviceListing& list_devices) {
    if (user_setting) return RendererChoice::UserSetting;
    const auto devices = list_devices();
    return std::ranges::any_of(devices, is_render_node) ? RendererChoice::EngineDefault : RendererChoice::SharedMemory;
}

std::vector<std::string> usable_devices(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads turn a missing or unreadable folder into the end of the loop
    // instead of an exception.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (::access(it->path().c_str(), R_OK | W_OK) == 0) names.push_back(it->path().filename().string());
    }
    return names;
}

RendererForm renderer_form(std::optional<std::string_view> variable) {
    return variable && *variable != "0" ? RendererForm::SharedMemory : RendererForm::EngineDefault;
}

RendererForm current_renderer_form() {
    const char* value = std::getenv(renderer_variable);
    return renderer_form(value ? std::optional<std::string_view>(value) : std::nullopt);
}

std::string_view renderer_form_name(RendererForm form) {
    return form == RendererForm::SharedMemory ? "shared-memory" : "engine-default";
}

void apply_renderer_choice() {
    const char* own = std::getenv(renderer_variable);
    const auto choice = choose_renderer(own ? std::optional<std::string_view>(own) : std::nullopt,
                                        [] { return usable_devices(); });
    // The last argument, 0, keeps a value that is already set.
    if (choice == RendererChoice::SharedMemory) ::setenv(renderer_variable, "1", 0);
}

} // namespace norvalesk::shell
