/*
 * Checks how permission sets are resolved against a catalogue of modules into a table, and how
 * that table answers a call. Resolution expands default sets, which may refer to other modules,
 * into operation names of the form "plugin:module|operation", each with the windows that may use
 * it. The first tests fix what the shipped sets grant and refuse, the next ones check the shipped
 * catalogue itself, and the last ones use a toy catalogue to isolate the rules for expansion,
 * denial and errors.
 */
#include "config/permissions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace norvalesk::config {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Window labels the shipped sets cover; the global shortcut test tries its operations in each of
// them.
const std::vector<std::string_view> windows{"main", "gate-panel", "gate-overlay"};

// Records a failure and returns an empty table instead of stopping, since a fatal assertion cannot
// be used in a function that returns a value. The caller's own checks then run against a table
// that grants nothing.
PermissionTable shipped_table() {
    auto table = PermissionTable::resolve(permission_catalogue(), permission_sets());
    EXPECT_TRUE(table) << table.error();
    return table ? std::move(*table) : PermissionTable{};
}

// The operations granted to the workspace windows, by prefix, as the pages' contract lists them.
const std::map<std::string_view, std::vector<std::string_view>> workspace_operations{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
      "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"restart"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",     "available_monitors", "current_monitor",  "cursor_position",  "get_all_windows",
      "inner_position",    "inner_size",         "internal_toggle_maximize", "is_always_on_top", "is_closable",
      "is_decorated",      "is_enabled",         "is_focused",       "is_fullscreen",    "is_maximizable",
      "is_maximized",      "is_minimizable",     "is_minimized",     "is_resizable",     "is_visible",
      "monitor_from_point", "outer_position",    "outer_size",       "primary_monitor",  "scale_factor",
      "scene_identifier",  "theme",              "title"}},
};

TEST(ShippedPermissionsTest, ResolvesToTheExpectedTable) {
    auto table = shipped_table();
    // The 97 operations of the workspace windows plus the overlay's two. An operation shared by
    // several windows is one entry, so main and gate-panel do not double the count.
    EXPECT_EQ(table.size(), 99u);

    // Rebuilds the full names from the map above: prefix "event" with "listen" gives
    // "plugin:event|listen".
    std::vector<std::string> expected;
    for (const auto& [prefix, operations] : workspace_operations)
        for (auto operation : operations)
            expected.push_back("plugin:" + std::string(prefix) + "|" + std::string(operation));
    // Guards the list in this test: an operation added or dropped there by mistake shows up here
    // before the comparison.
    EXPECT_EQ(expected.size(), 97u);
    // Compared without regard to order, but strictly as to content: an additional grant fails just
    // as a missing one does.
    EXPECT_THAT(table.operations_for("main"), UnorderedElementsAreArray(expected));
    // The two workspace windows must hold the same grants, in the same order.
    EXPECT_EQ(table.operations_for("gate-panel"), table.operations_for("main"));
    EXPECT_THAT(table.operations_for("gate-overlay"), ElementsAre("plugin:window|close", "plugin:window|start_dragging"));
    // A label that no set mentions yields an empty list, not an error.
    EXPECT_THAT(table.operations_for("settings"), IsEmpty());
}

// Operation, window and origin must all fit for a call to be allowed. Several cases take an
// allowed call and change one of the three: "plugin:app|version" passes in main, but not in the
// overlay, nor in main when the caller is another origin.
TEST(ShippedPermissionsTest, AnswersTheWindowsCalls) {
    auto table = shipped_table();
    struct Case {
        std::string_view operation;
        std::string_view window;
        CallerOrigin origin;
        bool allowed;
    };
    const std::vector<Case> cases{
        // The overlay may close and drag itself and nothing else.
        {"plugin:window|close", "gate-overlay", CallerOrigin::OwnPage, true},
        {"plugin:window|start_dragging", "gate-overlay", CallerOrigin::OwnPage, true},
        {"plugin:window|title", "gate-overlay", CallerOrigin::OwnPage, false},
        {"plugin:app|version", "gate-overlay", CallerOrigin::OwnPage, false},
        {"plugin:event|listen", "gate-overlay", CallerOrigin::OwnPage, false},
        // The workspace windows cannot close, drag, move or resize themselves.
        {"plugin:window|close", "main", CallerOrigin::OwnPage, false},
        {"plugin:window|close", "gate-panel", CallerOrigin::OwnPage, false},
        {"plugin:window|start_dragging", "main", CallerOrigin::OwnPage, false},
        {"plugin:window|set_size", "main", CallerOrigin::OwnPage, false},
        {"plugin:window|set_position", "gate-panel", CallerOrigin::OwnPage, false},
        {"plugin:webview|create_webview_window", "main", CallerOrigin::OwnPage, false},
        // What the pages do call.
        {"plugin:app|version", "main", CallerOrigin::OwnPage, true},
        {"plugin:updater|check", "main", CallerOrigin::OwnPage, true},
        {"plugin:updater|download_and_install", "main", CallerOrigin::OwnPage, true},
        {"plugin:process|restart", "main", CallerOrigin::OwnPage, true},
        {"plugin:event|listen", "main", CallerOrigin::OwnPage, true},
        {"plugin:event|listen", "gate-panel", CallerOrigin::OwnPage, true},
        {"plugin:updater|check", "gate-panel", CallerOrigin::OwnPage, true},
        // Exit is in the process module's default set, which no window is granted.
        {"plugin:process|exit", "main", CallerOrigin::OwnPage, false},
        {"plugin:process|exit", "gate-panel", CallerOrigin::OwnPage, false},
        {"plugin:process|exit", "gate-overlay", CallerOrigin::OwnPage, false},
        // Unknown windows and operations, and any page that is not ours.
        {"plugin:app|version", "settings", CallerOrigin::OwnPage, false},
        {"plugin:app|version", "", CallerOrigin::OwnPage, false},
        {"plugin:app|nonexistent", "main", CallerOrigin::OwnPage, false},
        {"plugin:app|version", "main", CallerOrigin::Other, false},
        {"plugin:window|close", "gate-overlay", CallerOrigin::Other, false},
        {"plugin:updater|check", "gate-panel", CallerOrigin::Other, false},
    };
    // The message names the operation, the window and a foreign origin, which identifies the
    // failing row.
    for (const auto& c : cases)
        EXPECT_EQ(table.allows(c.operation, c.window, c.origin), c.allowed)
            << c.operation << " in " << c.window << (c.origin == CallerOrigin::Other ? " (other origin)" : "");
}

// The module is in the catalogue, so its operations are known names, yet no window is granted one.
// This differs from the unknown operation tested above, which is refused for want of an entry in
// the catalogue.
TEST(ShippedPermissionsTest, RefusesEveryGlobalShortcutOperation) {
    auto table = shipped_table();
    const auto& catalogue = permission_catalogue();
    // Looks the module up by its key through a projection; the assertion after it protects the
    // dereferences that follow.
    auto module = std::ranges::find(catalogue, std::string_view("global-shortcut"), &CatalogueModule::key);
    ASSERT_NE(module, catalogue.end());
    // Fixes the operation list first, so the loop below cannot pass merely because the list is
    // empty or incomplete.
    EXPECT_THAT(module->operations,
                UnorderedElementsAreArray(std::vector<std::string_view>{"is_registered", "register", "register_all",
                                                                        "unregister", "unregister_all"}));
    for (auto operation : module->operations)
        for (auto window : windows)
            EXPECT_FALSE(table.allows(operation_name(*module, operation), window, CallerOrigin::OwnPage))
                << operation << " in " << window;
}

// Checks the modules by position, so their order in the catalogue matters as well. The nine
// entries of "core" are as many as the "core:" modules listed after it, while the other counts are
// those modules' own default sets.
TEST(PermissionCatalogueTest, HoldsTheThirteenModulesWithTheirDefaultSets) {
    const std::vector<std::pair<std::string_view, std::size_t>> expected{
        {"core", 9},           {"core:app", 8},  {"core:event", 4},    {"core:image", 5}, {"core:menu", 22},
        {"core:path", 8},      {"core:resources", 1}, {"core:tray", 12}, {"core:webview", 4}, {"core:window", 28},
        {"global-shortcut", 0}, {"process", 2},   {"updater", 4},
    };
    const auto& catalogue = permission_catalogue();
    // A fatal check, because the loop indexes the catalogue by the expected list's size.
    ASSERT_EQ(catalogue.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(catalogue[i].key, expected[i].first);
        EXPECT_EQ(catalogue[i].default_set.size(), expected[i].second) << catalogue[i].key;
        // Works on a copy because the catalogue is constant and has to be sorted: adjacent_find
        // sees a repeat only when the equal names are neighbours.
        auto operations = catalogue[i].operations;
        std::ranges::sort(operations);
        EXPECT_EQ(std::ranges::adjacent_find(operations), operations.end()) << catalogue[i].key << " repeats one";
    }
}

TEST(PermissionCatalogueTest, DefaultSetsOfEveryModuleResolve) {
    // A set per module, granting its default set, shows each one resolves on its own.
    const auto& catalogue = permission_catalogue();
    for (const auto& module : catalogue) {
        // One window and one reference, so the table's size is exactly what that module's default
        // set expands to.
        std::vector<PermissionSet> sets{{.name = "probe", .windows = {"w"}, .permissions = {{module.key, "default"}}}};
        auto table = PermissionTable::resolve(catalogue, sets);
        ASSERT_TRUE(table) << module.key << ": " << table.error();
        // "core" expands through its submodules: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 = 92
        // operations. For the other modules, the entries of the default set and the operations
        // match one to one.
        EXPECT_EQ(table->size(), module.key == "core" ? 92u : module.default_set.size()) << module.key;
    }
}

// A small catalogue to exercise resolution on its own.
const std::vector<CatalogueModule> toy_catalogue{
    {.key = "all", .short_name = "", .operations = {}, .default_set = {"pane:default", "door:default"}},
    {.key = "pane", .short_name = "pane", .operations = {"open_wide", "shut"}, .default_set = {"allow-open-wide"}},
    {.key = "door",
     .short_name = "door",
     .operations = {"lock", "unlock", "knock"},
     .default_set = {"allow-knock", "allow-lock", "pane:default"}},
    {.key = "loop_a", .short_name = "a", .operations = {"x"}, .default_set = {"loop_b:default"}},
    {.key = "loop_b", .short_name = "b", .operations = {"y"}, .default_set = {"allow-y", "loop_a:default"}},
};

// In the first set open_wide arrives by four routes: through "all" to pane, through "all" to door
// to pane, by the direct grant, and through door's default. It must still be a single entry.
// Operation names use underscores where permission identifiers use hyphens, so "allow-open-wide"
// grants "open_wide".
TEST(PermissionResolutionTest, ExpandsDefaultsRecursivelyAndEntersEachOperationOnce) {
    std::vector<PermissionSet> sets{
        {.name = "one",
         .windows = {"w1", "w2"},
         .permissions = {{"all", "default"}, {"pane", "allow-open-wide"}, {"door", "default"}}},
        {.name = "two", .windows = {"w2", "w3"}, .permissions = {{"door", "allow-unlock"}, {"pane", "default"}}},
    };
    auto table = PermissionTable::resolve(toy_catalogue, sets);
    ASSERT_TRUE(table) << table.error();
    // The distinct operations are knock, lock, unlock and open_wide; pane's "shut" is granted
    // nowhere and gets no entry.
    EXPECT_EQ(table->size(), 4u);
    EXPECT_THAT(table->operations_for("w1"), ElementsAre("plugin:door|knock", "plugin:door|lock", "plugin:pane|open_wide"));
    // This window is in both sets and receives their union; the results come back sorted by name.
    EXPECT_THAT(table->operations_for("w2"),
                ElementsAre("plugin:door|knock", "plugin:door|lock", "plugin:door|unlock", "plugin:pane|open_wide"));
    EXPECT_THAT(table->operations_for("w3"), ElementsAre("plugin:door|unlock", "plugin:pane|open_wide"));
    // Being listed among a module's operations grants nothing by itself.
    EXPECT_FALSE(table->allows("plugin:pane|shut", "w1", CallerOrigin::OwnPage));
}

// The denial is written before the default set that grants the same operation, and still wins, so
// the order within a set does not matter. It does not reach the other set, where w2 keeps its
// explicit grant of lock.
TEST(PermissionResolutionTest, DenialsRemoveOperationsOfTheirSetOnly) {
    std::vector<PermissionSet> sets{
        {.name = "denied", .windows = {"w1"}, .permissions = {{"door", "deny-lock"}, {"door", "default"}}},
        {.name = "kept", .windows = {"w2"}, .permissions = {{"door", "allow-lock"}}},
    };
    auto table = PermissionTable::resolve(toy_catalogue, sets);
    ASSERT_TRUE(table) << table.error();
    EXPECT_THAT(table->operations_for("w1"), ElementsAre("plugin:door|knock", "plugin:pane|open_wide"));
    EXPECT_THAT(table->operations_for("w2"), ElementsAre("plugin:door|lock"));
}

// An unknown module is reported by its name alone, an unknown identifier together with its module.
// The identifier must be spelled exactly: "allow_lock" with an underscore and a bare "lock" are
// both refused, although the module has that operation. The last case runs from loop_a to loop_b
// and back to loop_a, which must end in an error instead of endless recursion.
TEST(PermissionResolutionTest, RefusesReferencesThatDoNotResolve) {
    const std::vector<std::pair<PermissionReference, std::string_view>> cases{
        {{"attic", "default"}, "unknown permission module attic"},
        {{"door", "allow-kick"}, "unknown permission door:allow-kick"},
        {{"door", "allow_lock"}, "unknown permission door:allow_lock"},
        {{"door", "lock"}, "unknown permission door:lock"},
        {{"loop_a", "default"}, "default set of loop_a refers back to itself"},
    };
    for (const auto& [reference, error] : cases) {
        std::vector<PermissionSet> sets{{.name = "bad", .windows = {"w"}, .permissions = {reference}}};
        auto table = PermissionTable::resolve(toy_catalogue, sets);
        // Fatal, because reading the error of a successful result is not valid.
        ASSERT_FALSE(table) << reference.module << ":" << reference.identifier;
        EXPECT_EQ(table.error(), error);
    }
}

TEST(PermissionResolutionTest, RefusalTextNamesTheOperation) {
    // The full operation name appears in the text, with its "plugin:" prefix and the module.
    EXPECT_EQ(not_allowed_by_acl("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
}

} // namespace
} // namespace norvalesk::config
