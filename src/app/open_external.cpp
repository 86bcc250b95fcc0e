#include "app/open_external.hpp"

#include "support/detached_spawn.hpp"

namespace norvalesk::app {

Status open_in_system_browser(const std::string& url) {
    // No shell is involved: the address is one argument, whatever characters it holds. The browser
    // is no child of ours, so nothing lingers as a zombie and no thread waits for it.
    return support::spawn_detached({"xdg-open", url});
}

Status open_external(const std::string& url) {
    if (!url.starts_with("https://")) return failure("only https URLs can be opened");
    return open_in_system_browser(url);
}

} // namespace norvalesk::app
