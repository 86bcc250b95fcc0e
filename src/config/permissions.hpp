#pragma once

#include "support/result.hpp"

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::config {

// One module of the shell's permission catalogue: its operations (each with an allow- and a
// deny- permission) and the permissions its "default" set stands for.
struct CatalogueModule {
    std::string_view key;         // "core:window", "process"...
    std::string_view short_name;  // operation prefix: "window" in "plugin:window|close"
    std::vector<std::string_view> operations;
    std::vector<std::string_view> default_set; // "allow-…" identifiers, or "module:default" references
};

struct PermissionReference {
    std::string_view module;     // "core:window"
    std::string_view identifier; // "allow-close", "deny-close" or "default"
};

struct PermissionSet {
    std::string_view name;
    std::vector<std::string_view> windows;
    std::vector<PermissionReference> permissions;
};

const std::vector<CatalogueModule>& permission_catalogue();
const std::vector<PermissionSet>& permission_sets();

// Where a call comes from: only the program's own packed pages are granted anything.
enum class CallerOrigin { OwnPage, Other };

// Resolved table, keyed by the full operation name ("plugin:app|version").
class PermissionTable {
public:
    // Fails on a reference to an unknown module or permission, or on a default set that
    // refers back to itself: the data is fixed at build time, so either is a build fault.
    [[nodiscard]] static Result<PermissionTable> resolve(std::span<const CatalogueModule> catalogue,
                                                         std::span<const PermissionSet> sets);

    [[nodiscard]] bool allows(std::string_view operation, std::string_view window_label, CallerOrigin origin) const;
    [[nodiscard]] std::size_t size() const { return m_windows_by_operation.size(); }
    // Sorted by operation name.
    [[nodiscard]] std::vector<std::string> operations_for(std::string_view window_label) const;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_windows_by_operation;
};

// The full name a page calls: "plugin:" + short name + "|" + operation.
std::string operation_name(const CatalogueModule& module, std::string_view operation);

// The shell's refusal text.
std::string not_allowed_by_acl(std::string_view operation);

} // namespace norvalesk::config
