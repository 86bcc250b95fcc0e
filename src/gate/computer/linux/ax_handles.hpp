#pragma once

#include "support/guarded_mutex.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace norvalesk::gate::computer::ax {

// An AT-SPI object: the application's name on the accessibility bus and the object's path.
struct ElementRef {
    std::string bus;
    std::string path;

    friend bool operator==(const ElementRef&, const ElementRef&) = default;
};

// The process-wide handle registry: ids from one atomic counter that starts at 1 and is never
// reset, so an id is never reused while the process lives. The mutex is held only for the map
// operation. Should a holder ever fail midway, the mutex stays broken: ids are still handed
// out, but nothing is stored or found any more.
class HandleRegistry {
public:
    static HandleRegistry& instance();

    [[nodiscard]] std::int64_t add(const ElementRef& element);
    [[nodiscard]] std::optional<ElementRef> find(std::int64_t handle) const;
    // Ids that are not registered are skipped.
    void remove(const std::vector<std::int64_t>& handles);

private:
    HandleRegistry() = default;
    mutable support::GuardedMutex m_mutex;
    std::unordered_map<std::int64_t, ElementRef> m_elements;
};

} // namespace norvalesk::gate::computer::ax
