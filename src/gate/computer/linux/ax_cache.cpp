/*
 * Turns one GetItems reply from an application's accessibility cache into a map from object path
 * to CachedObject, then answers lookups from that map. ObjectCache::read makes the call and passes
 * the reply to from_reply, which works in two passes: the first decodes the items and files them
 * under their parent's path, the second attaches a child list only where the filed children match
 * the object's count and indexes. find returns only objects with such a list, while focused and
 * parent_of look at all objects held. The lookups make no bus calls.
 */
#include "gate/computer/linux/ax_cache.hpp"

#include "gate/computer/linux/ax_interfaces.hpp"
#include "gate/computer/linux/ax_reads.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace norvalesk::gate::computer::ax {

namespace {

constexpr const char* cache_path = "/org/a11y/atspi/cache";

std::optional<std::string> present(const gchar* text) {
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

} // namespace

ObjectCache ObjectCache::read(AtspiBus& bus, const std::string& bus_name,
                              std::chrono::steady_clock::time_point give_up_at) {
    // The cast truncates: with 0.9 ms left this is 0, so no call is made and the cache comes back
    // empty.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up_at - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return from_reply(bus_name, nullptr);
    auto reply = bus.call_direct({bus_name, cache_path}, interfaces::cache, "GetItems", "(a((so)(so)(so)iiassusau))",
                                 std::min(left, AtspiBus::call_timeout));
    return from_reply(bus_name, reply.get());
}

ObjectCache ObjectCache::from_reply(const std::string& bus_name, GVariant* reply) {
    ObjectCache cache;
    cache.m_bus = bus_name;
    if (!reply) return cache;
    // The index is the child's own report of its place under the parent; it is kept because
    // sorting needs it later.
    struct Placed {
        gint32 index;
        ElementRef child;
    };
    std::unordered_map<std::string, std::vector<Placed>> placed; // by the parent's path
    GVariant* items = g_variant_get_child_value(reply, 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, items);
    while (GVariant* item = g_variant_iter_next_value(&iter)) {
        const gchar *name = nullptr, *path = nullptr, *parent_name = nullptr, *parent_path = nullptr;
        const gchar *accessible_name = nullptr, *description = nullptr;
        gint32 index = 0, child_count = 0;
        guint32 role = 0;
        GVariant* interfaces = nullptr;
        GVariant* states = nullptr;
        // The & formats lend pointers into item, valid until item is unreffed; the @ formats
        // return new references, which is why interfaces and states are unreffed on their own. The
        // two nullptrs skip the second (so) pair.
        g_variant_get(item, "((&s&o)(&s&o)(&s&o)ii@as&su&s@au)", &name, &path, nullptr, nullptr, &parent_name,
                      &parent_path, &index, &child_count, &interfaces, &accessible_name, &role, &description, &states);
        // Items on another bus name are dropped, because the map is keyed by path alone and two
        // applications can use the same path.
        if (bus_name == name) {
            CachedObject object;
            object.role = role;
            object.name = present(accessible_name);
            object.description = present(description);
            object.child_count = child_count;
            GVariantIter names;
            g_variant_iter_init(&names, interfaces);
            const gchar* interface = nullptr;
            while (g_variant_iter_next(&names, "&s", &interface)) {
                object.text = object.text || std::strcmp(interface, interfaces::text) == 0;
                object.value = object.value || std::strcmp(interface, interfaces::value) == 0;
            }
            object.states = reads::state_bits(states);
            // A parent on another bus is recorded too, so parent_of can lead out of this
            // application; placed takes only parents on this bus.
            if (parent_name && *parent_name && parent_path) object.parent = ElementRef{parent_name, parent_path};
            if (parent_name == bus_name) placed[parent_path].push_back({index, ElementRef{name, path}});
            cache.m_objects.insert_or_assign(path, std::move(object));
        }
        g_variant_unref(interfaces);
        g_variant_unref(states);
        g_variant_unref(item);
    }
    g_variant_unref(items);

    for (auto& [path, object] : cache.m_objects) {
        // What manages its descendants creates them on demand; the cache holds few or none.
        if (reads::holds(object.states, ATSPI_STATE_MANAGES_DESCENDANTS)) continue;
        // Nothing filed gives an empty list, so a count of 0 ends as a present but empty children:
        // a known leaf.
        auto found = placed.find(path);
        std::vector<Placed> children = found == placed.end() ? std::vector<Placed>{} : std::move(found->second);
        // A negative count is no count: the object's children must be asked for.
        if (object.child_count < 0 || static_cast<std::int32_t>(children.size()) != object.child_count) continue;
        std::sort(children.begin(), children.end(), [](const Placed& a, const Placed& b) { return a.index < b.index; });
        // The sorted indexes must run 0, 1, 2 without gap or repeat. For a count of 3, both 0, 1,
        // 3 and 0, 1, 1 pass the size check but fail here.
        bool complete = true;
        for (std::size_t i = 0; i < children.size() && complete; ++i)
            complete = children[i].index == static_cast<gint32>(i);
        if (!complete) continue;
        object.children.emplace();
        object.children->reserve(children.size());
        for (auto& child : children) object.children->push_back(std::move(child.child));
    }
    return cache;
}

// A non-null result has children set, which FocusFinder relies on when it dereferences them. The
// pointer leads into the map and must not outlive this cache.
const CachedObject* ObjectCache::find(const ElementRef& object) const {
    if (object.bus != m_bus) return nullptr;
    auto found = m_objects.find(object.path);
    if (found == m_objects.end() || !found->second.children) return nullptr;
    return &found->second;
}

std::vector<ElementRef> ObjectCache::focused() const {
    std::vector<ElementRef> found;
    for (const auto& [path, object] : m_objects)
        if (reads::holds(object.states, ATSPI_STATE_FOCUSED)) found.push_back(ElementRef{m_bus, path});
    return found;
}

// None means either that the object is not held or that it names no parent.
std::optional<ElementRef> ObjectCache::parent_of(const ElementRef& object) const {
    if (object.bus != m_bus) return std::nullopt;
    auto found = m_objects.find(object.path);
    if (found == m_objects.end()) return std::nullopt;
    return found->second.parent;
}

} // namespace norvalesk::gate::computer::ax
