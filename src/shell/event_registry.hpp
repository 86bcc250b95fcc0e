#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::shell {

// Which window listens to which event, by listener id. A window's listeners go when its page
// changes or it closes; an event reaches only windows that asked for it.
class EventRegistry {
public:
    std::uint64_t listen(std::string_view window_label, std::string_view event);
    void unlisten(std::string_view window_label, std::uint64_t id);
    void forget_window(std::string_view window_label);

    // Listener ids of one window for one event, in registration order.
    [[nodiscard]] std::vector<std::uint64_t> listeners(std::string_view window_label, std::string_view event) const;
    [[nodiscard]] std::vector<std::string> windows_listening(std::string_view event) const;

private:
    struct Listener {
        std::uint64_t id;
        std::string event;
    };
    mutable std::mutex m_mutex;
    std::uint64_t m_next_id = 1;
    std::map<std::string, std::vector<Listener>, std::less<>> m_by_window;
};

} // namespace norvalesk::shell
