/*
 * Keeps a list of listener ids and event names per window label and answers from it which ids of
 * one window, or which windows, want an event. Each public method holds the one mutex for its
 * whole run, and both queries return copies, so a caller works on a snapshot that may be out of
 * date when it is used.
 */
#include "shell/event_registry.hpp"

#include <algorithm>

namespace norvalesk::shell {

std::uint64_t EventRegistry::listen(std::string_view window_label, std::string_view event) {
    std::scoped_lock lock(m_mutex);
    // One counter serves all windows, so an id is not handed out again after its listener or
    // window is gone.
    auto id = m_next_id++;
    auto it = m_by_window.find(window_label);
    if (it == m_by_window.end()) it = m_by_window.emplace(std::string(window_label), std::vector<Listener>{}).first;
    it->second.push_back({id, std::string(event)});
    return id;
}

void EventRegistry::unlisten(std::string_view window_label, std::uint64_t id) {
    std::scoped_lock lock(m_mutex);
    auto it = m_by_window.find(window_label);
    if (it == m_by_window.end()) return;
    // Only this window's list is searched: an id held by another window, or an unknown one,
    // changes nothing.
    std::erase_if(it->second, [id](const Listener& listener) { return listener.id == id; });
}

void EventRegistry::forget_window(std::string_view window_label) {
    std::scoped_lock lock(m_mutex);
    if (auto it = m_by_window.find(window_label); it != m_by_window.end()) m_by_window.erase(it);
}

std::vector<std::uint64_t> EventRegistry::listeners(std::string_view window_label, std::string_view event) const {
    std::scoped_lock lock(m_mutex);
    std::vector<std::uint64_t> ids;
    if (auto it = m_by_window.find(window_label); it != m_by_window.end())
        for (const auto& listener : it->second)
            if (listener.event == event) ids.push_back(listener.id);
    return ids;
}

std::vector<std::string> EventRegistry::windows_listening(std::string_view event) const {
    std::scoped_lock lock(m_mutex);
    std::vector<std::string> labels;
    for (const auto& [label, listeners] : m_by_window)
        if (std::ranges::any_of(listeners, [&](const Listener& listener) { return listener.event == event; }))
            labels.push_back(label);
    return labels;
}

} // namespace norvalesk::shell
