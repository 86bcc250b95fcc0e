/*
 * Holds the two tables from which the permissions of the shell's windows are worked out. The first
 * lists modules with their operations and default sets; the second gives named groups of windows
 * references into the first. Nothing is checked here: inner() in the configuration context passes
 * both tables to PermissionTable::resolve(), and a reference that does not resolve makes building
 * the context fail. The tables are tied together by plain strings, so renaming a module or an
 * operation means changing the default sets and window groups that mention it in the same step, or
 * the mistake shows only when the program runs.
 */
#include "config/permissions.hpp"

namespace norvalesk::config {

// The shell's modules with every operation they govern. A module's default set holds the
// operations a page may use without risk to the window it runs in: queries, listeners and
// helpers, never closing, moving, resizing or creating windows and web views.
const std::vector<CatalogueModule>& permission_catalogue() {
    // Operations are spelled with underscores, permissions with "allow-" and hyphens: "remove_at"
    // is granted by "allow-remove-at". A default set names permissions of its own module in that
    // short form, while "core", which has no operations itself, names the default sets of the nine
    // "core:" modules in full, as in "core:path:default". A new operation belongs in .operations
    // first, and in .default_set only if every window given that default should have it.
    // "global-shortcut" shows the difference: five operations, none granted by default. The
    // designated initialisers must keep the order in which the fields are declared, or the table
    // does not compile.
    static const std::vector<CatalogueModule> catalogue{
        {
            .key = "core",
            .short_name = "",
            .operations = {},
            .default_set = {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                            "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                            "core:tray:default"},
        },
        {
            .key = "core:app",
            .short_name = "app",
            .operations = {"app_hide", "app_show", "bundle_type", "default_window_icon", "identifier", "name",
                           "register_listener", "remove_listener", "set_app_theme", "shell_version",
                           "supports_multiple_windows", "version"},
            .default_set = {"allow-bundle-type", "allow-identifier", "allow-name", "allow-register-listener",
                            "allow-remove-listener", "allow-supports-multiple-windows", "allow-version",
                            "allow-shell-version"},
        },
        {
            .key = "core:event",
            .short_name = "event",
            .operations = {"emit", "emit_to", "listen", "unlisten"},
            .default_set = {"allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten"},
        },
        {
            .key = "core:image",
            .short_name = "image",
            .operations = {"from_bytes", "from_path", "new", "rgba", "size"},
            .default_set = {"allow-from-bytes", "allow-from-path", "allow-new", "allow-rgba", "allow-size"},
        },
        {
            .key = "core:menu",
            .short_name = "menu",
            .operations = {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                           "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                           "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                           "set_checked", "set_enabled", "set_icon", "set_text", "text"},
            .default_set = {"allow-append", "allow-create-default", "allow-get", "allow-insert", "allow-is-checked",
                            "allow-is-enabled", "allow-items", "allow-new", "allow-popup", "allow-prepend",
                            "allow-remove", "allow-remove-at", "allow-set-accelerator", "allow-set-as-app-menu",
                            "allow-set-as-help-menu-for-nsapp", "allow-set-as-window-menu",
                            "allow-set-as-windows-menu-for-nsapp", "allow-set-checked", "allow-set-enabled",
                            "allow-set-icon", "allow-set-text", "allow-text"},
        },
        {
            .key = "core:path",
            .short_name = "path",
            .operations = {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                           "resolve_directory"},
            .default_set = {"allow-basename", "allow-dirname", "allow-extname", "allow-is-absolute", "allow-join",
                            "allow-normalize", "allow-resolve", "allow-resolve-directory"},
        },
        {
            .key = "core:resources",
            .short_name = "resources",
            .operations = {"close"},
            .default_set = {"allow-close"},
        },
        {
            .key = "core:tray",
            .short_name = "tray",
            .operations = {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                           "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
                           "set_title", "set_tooltip", "set_visible"},
            .default_set = {"allow-get-by-id", "allow-new", "allow-remove-by-id", "allow-set-icon",
                            "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-menu",
                            "allow-set-show-menu-on-left-click", "allow-set-temp-dir-path", "allow-set-title",
                            "allow-set-tooltip", "allow-set-visible"},
        },
        {
            .key = "core:webview",
            .short_name = "webview",
            .operations = {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
                           "internal_toggle_devtools", "print", "reparent", "set_webview_background_color",
                           "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom",
                           "webview_close", "webview_hide", "webview_position", "webview_show", "webview_size"},
            .default_set = {"allow-get-all-webviews", "allow-internal-toggle-devtools", "allow-webview-position",
                            "allow-webview-size"},
        },
        {
            .key = "core:window",
            .short_name = "window",
            .operations = {"activity_name", "available_monitors", "center", "close", "create", "current_monitor",
                           "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
                           "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                           "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                           "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize",
                           "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                           "request_user_attention", "scale_factor", "scene_identifier", "set_always_on_bottom",
                           "set_always_on_top", "set_closable", "set_cursor_grab", "set_cursor_icon",
                           "set_cursor_position", "set_cursor_visible", "set_decorations", "set_enabled", "set_focus",
                           "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size",
                           "set_maximizable", "set_min_size", "set_minimizable", "set_position", "set_resizable",
                           "set_shadow", "set_size", "set_skip_taskbar", "set_title", "show", "start_dragging",
                           "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"},
            .default_set = {"allow-activity-name", "allow-available-monitors", "allow-current-monitor",
                            "allow-cursor-position", "allow-get-all-windows", "allow-inner-position",
                            "allow-inner-size", "allow-internal-toggle-maximize", "allow-is-always-on-top",
                            "allow-is-closable", "allow-is-decorated", "allow-is-enabled", "allow-is-focused",
                            "allow-is-fullscreen", "allow-is-maximizable", "allow-is-maximized",
                            "allow-is-minimizable", "allow-is-minimized", "allow-is-resizable", "allow-is-visible",
                            "allow-monitor-from-point", "allow-outer-position", "allow-outer-size",
                            "allow-primary-monitor", "allow-scale-factor", "allow-scene-identifier", "allow-theme",
                            "allow-title"},
        },
        {
            .key = "global-shortcut",
            .short_name = "global-shortcut",
            .operations = {"is_registered", "register", "register_all", "unregister", "unregister_all"},
            .default_set = {},
        },
        {
            .key = "process",
            .short_name = "process",
            .operations = {"exit", "restart"},
            .default_set = {"allow-exit", "allow-restart"},
        },
        {
            .key = "updater",
            .short_name = "updater",
            .operations = {"check", "download", "download_and_install", "install"},
            .default_set = {"allow-check", "allow-download", "allow-install", "allow-download-and-install"},
        },
    };
    // The reference leads to one static vector, built on the first call and left alone afterwards.
    // Initialisation of a local static is thread-safe, so first calls from two threads still build
    // it once, and the reference stays valid until static objects are destroyed at exit. Being
    // const, the catalogue cannot be extended by its callers; a new module has to be added to the
    // initialiser above.
    return catalogue;
}

// The lawyer's and diagnostic windows get the standard set plus restart and self-update; the
// overlay may only be dragged and closed.
const std::vector<PermissionSet>& permission_sets() {
    // Each permission is a pair of module key and name, so {"core", "default"} stands for the nine
    // default sets listed under "core". {"process", "allow-restart"} is narrower on purpose of the
    // pair form: the process default would bring "allow-exit" too. The overlay does not get the
    // core default, so it has no event, path or menu permissions from here, and it must name
    // "allow-close" and "allow-start-dragging" itself, as the window default holds neither. "main"
    // is the label set in main_window_options(), so the two strings must change together.
    static const std::vector<PermissionSet> sets{
        {
            .name = "workspace",
            .windows = {"main", "gate-panel"},
            .permissions = {{"core", "default"}, {"process", "allow-restart"}, {"updater", "default"}},
        },
        {
            .name = "overlay",
            .windows = {"gate-overlay"},
            .permissions = {{"core:window", "allow-start-dragging"}, {"core:window", "allow-close"}},
        },
    };
    // A window whose label stands in neither set is given nothing by this table, so a new window
    // needs its label added to a set, or a set of its own. Adding it to "workspace" brings restart
    // and the updater along with the core defaults. The vector has the same lifetime as the
    // catalogue.
    return sets;
}

} // namespace norvalesk::config
