#include "gate/computer/linux/ax_handles.hpp"

#include <atomic>

namespace norvalesk::gate::computer::ax {

namespace {
std::atomic<std::int64_t> next_handle{1};
constexpr std::string_view broken_text = "the accessibility handle registry is broken";
} // namespace

HandleRegistry& HandleRegistry::instance() {
    // Never torn down: handles stay valid until forgotten, for the whole process.
    static HandleRegistry* registry = new HandleRegistry();
    return *registry;
}

std::int64_t HandleRegistry::add(const ElementRef& element) {
    // The id is taken before the lock, so a slow holder never delays numbering.
    const std::int64_t handle = next_handle.fetch_add(1);
    if (auto hold = m_mutex.acquire(broken_text)) m_elements.insert_or_assign(handle, element);
    return handle;
}

std::optional<ElementRef> HandleRegistry::find(std::int64_t handle) const {
    auto hold = m_mutex.acquire(broken_text);
    if (!hold) return std::nullopt;
    auto found = m_elements.find(handle);
    if (found == m_elements.end()) return std::nullopt;
    return found->second;
}

void HandleRegistry::remove(const std::vector<std::int64_t>& handles) {
    auto hold = m_mutex.acquire(broken_text);
    if (!hold) return;
    for (auto handle : handles) m_elements.erase(handle);
}

} // namespace norvalesk::gate::computer::ax
