#pragma once

#include "gate/computer/linux/ax_bus.hpp"
#include "gate/computer/linux/ax_handles.hpp"

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace norvalesk::gate::computer::ax {

// What an application's accessibility cache (org.a11y.atspi.Cache) says of one object. The
// toolkit reads the values when it answers, so they are as live as single reads.
struct CachedObject {
    guint32 role = 0;
    std::uint64_t states = 0;
    std::optional<std::string> name; // present only when non-empty, as single reads give them
    std::optional<std::string> description;
    std::int32_t child_count = 0;
    bool text = false;  // offers the Text interface
    bool value = false; // offers the Value interface
    // In order; only when the cache holds every one of the object's children.
    std::optional<std::vector<ElementRef>> children;
    std::optional<ElementRef> parent;
};

// One application's objects from a single GetItems call, instead of several calls per object.
// The cache leaves out what it cannot keep (the children of a node that manages its
// descendants, objects never announced), so a walk asks the application itself wherever a
// node's children are not all here.
class ObjectCache {
public:
    // Empty when the application offers no cache over its own connection or did not answer within
    // a call's time-out (it is then walked, and its cache not asked again).
    [[nodiscard]] static ObjectCache read(AtspiBus& bus, const std::string& bus_name,
                                          std::chrono::steady_clock::time_point give_up_at);
    // From a reply of type (a((so)(so)(so)iiassusau)); null gives an empty cache.
    [[nodiscard]] static ObjectCache from_reply(const std::string& bus_name, GVariant* reply);

    // The object with its complete list of children, else none.
    [[nodiscard]] const CachedObject* find(const ElementRef& object) const;
    [[nodiscard]] std::size_t size() const { return m_objects.size(); }
    // The objects holding the FOCUSED state, whatever the cache knows of their children: the
    // toolkit caches the focused object even where it has not announced the rest of the tree.
    [[nodiscard]] std::vector<ElementRef> focused() const;
    // The parent the cache names for an object it holds.
    [[nodiscard]] std::optional<ElementRef> parent_of(const ElementRef& object) const;

private:
    std::string m_bus;
    std::unordered_map<std::string, CachedObject> m_objects;
};

} // namespace norvalesk::gate::computer::ax
