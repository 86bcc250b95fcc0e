/*
 * Turns permission sets into a table that maps each full operation name to the window labels that
 * may call it, and answers queries from that table. PermissionTable::resolve passes a set's
 * references one by one to a Resolver, which checks them against the catalogue and expands a
 * default set by recursion between add and add_default until only single operations are left.
 * Denials are then subtracted within that set before its windows are merged into the table.
 * Queries only read the result.
 */
#include "config/permissions.hpp"

#include "support/text.hpp"

#include <algorithm>
#include <ranges>
#include <set>

namespace norvalesk::config {

namespace {

constexpr std::string_view allow_prefix = "allow-";
constexpr std::string_view deny_prefix = "deny-";
constexpr std::string_view default_identifier = "default";

// Operations reached by one set, before denials are taken out.
struct Reached {
    std::set<std::string> allowed;
    std::set<std::string> denied;
};

template<typename Range, typename Value>
bool contains(const Range& range, const Value& value) {
    return std::ranges::find(range, value) != std::ranges::end(range);
}

// Operations may hold underscores while identifiers use dashes, so an operation "set_focus" is
// compared as "set-focus" and matches "allow-set-focus".
std::string dashed(std::string_view operation) {
    std::string out(operation);
    std::ranges::replace(out, '_', '-');
    return out;
}

class Resolver {
public:
    explicit Resolver(std::span<const CatalogueModule> catalogue) : m_catalogue(catalogue) {}

    Status add(std::string_view module_key, std::string_view identifier, Reached& reached) {
        const auto* module = find(module_key);
        if (!module) return failure(concat("unknown permission module ", module_key));
        if (identifier == default_identifier) return add_default(*module, reached);

        bool allow = identifier.starts_with(allow_prefix);
        // The identifier must carry one of the two prefixes. The flag then decides both how much
        // is cut off and which set receives the name: "deny-close" loses five characters and
        // leaves "close".
        if (!allow && !identifier.starts_with(deny_prefix))
            return failure(concat("unknown permission ", module_key, ":", identifier));
        auto wanted = identifier.substr(allow ? allow_prefix.size() : deny_prefix.size());
        auto operation = std::ranges::find_if(module->operations, [&](auto op) { return dashed(op) == wanted; });
        if (operation == module->operations.end())
            return failure(concat("unknown permission ", module_key, ":", identifier));
        (allow ? reached.allowed : reached.denied).insert(operation_name(*module, *operation));
        return {};
    }

private:
    const CatalogueModule* find(std::string_view key) const {
        auto it = std::ranges::find(m_catalogue, key, &CatalogueModule::key);
        return it == m_catalogue.end() ? nullptr : &*it;
    }

    Status add_default(const CatalogueModule& module, Reached& reached) {
        // m_expanding holds the modules whose default sets are open on the current path, so a key
        // found here means a cycle that would recurse without end. Two modules may still both
        // refer to a third, because its key is popped once its set is done.
        if (contains(m_expanding, module.key))
            return failure(concat("default set of ", module.key, " refers back to itself"));
        m_expanding.push_back(module.key);
        for (auto member : module.default_set) {
            // A member naming another module ("core:path:default") carries the module key before
            // its last ':'; a plain identifier belongs to this module.
            auto colon = member.rfind(':');
            Status status = colon == std::string_view::npos
                                ? add(module.key, member, reached)
                                : add(member.substr(0, colon), member.substr(colon + 1), reached);
            if (!status) {
                m_expanding.pop_back();
                return status;
            }
        }
        m_expanding.pop_back();
        return {};
    }

    std::span<const CatalogueModule> m_catalogue;
    std::vector<std::string_view> m_expanding;
};

} // namespace

Result<PermissionTable> PermissionTable::resolve(std::span<const CatalogueModule> catalogue,
                                                 std::span<const PermissionSet> sets) {
    PermissionTable table;
    Resolver resolver(catalogue);
    for (const auto& set : sets) {
        // A fresh Reached for each set confines a denial to its own set: an operation denied here
        // can still be granted by another set.
        Reached reached;
        for (const auto& reference : set.permissions)
            NV_TRY_STATUS(resolver.add(reference.module, reference.identifier, reached));
        for (const auto& operation : reached.allowed) {
            if (reached.denied.contains(operation)) continue;
            // Indexing creates the entry even when the set lists no windows; such an operation
            // counts in size(), but allows() refuses it for every label.
            auto& windows = table.m_windows_by_operation[operation];
            for (auto window : set.windows)
                if (!contains(windows, window)) windows.emplace_back(window);
        }
    }
    return table;
}

bool PermissionTable::allows(std::string_view operation, std::string_view window_label, CallerOrigin origin) const {
    if (origin != CallerOrigin::OwnPage) return false;
    // An operation absent from the table is refused just like a label that is not listed for it.
    auto entry = m_windows_by_operation.find(operation);
    return entry != m_windows_by_operation.end() && contains(entry->second, window_label);
}

std::vector<std::string> PermissionTable::operations_for(std::string_view window_label) const {
    std::vector<std::string> out;
    for (const auto& [operation, windows] : m_windows_by_operation)
        if (contains(windows, window_label)) out.push_back(operation);
    return out;
}

std::string operation_name(const CatalogueModule& module, std::string_view operation) {
    return concat("plugin:", module.short_name, "|", operation);
}

std::string not_allowed_by_acl(std::string_view operation) {
    return concat("Command ", operation, " not allowed by ACL");
}

} // namespace norvalesk::config
