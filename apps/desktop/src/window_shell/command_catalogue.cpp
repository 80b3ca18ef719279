/*
 * Builds the tables of the shell's built-in commands and turns them into a permission catalogue.
 * GROUPS ties each group name to two lists: every command of the group, and the commands its
 * default set allows. builtin_groups hands out GROUPS itself. builtin_permission_catalogue makes
 * one "core:<group>" manifest per group, then a "core" manifest whose default set names the group
 * default sets in AGGREGATE_ORDER. Every table has static storage, so the spans over them stay
 * valid for the whole run.
 */
#include "window_shell/command_catalogue.hpp"

#include <array>

namespace talvern::window_shell {
namespace {

using Names = std::string_view const;

// Every list of commands is in name order; the default lists keep the order
// in which their set names them.
Names APP[] = {"app_hide",
               "app_show",
               "bundle_type",
               "default_window_icon",
               "fetch_data_store_identifiers",
               "identifier",
               "name",
               "register_listener",
               "remove_data_store",
               "remove_listener",
               "set_app_theme",
               "set_dock_visibility",
               "shell_version",
               "supports_multiple_windows",
               "version"};
// Every name here must also be in APP: the default set refers to "allow-<name>", and only names in
// a group's full list get that permission in its manifest.
Names APP_DEFAULT[] = {"version",         "name",
                       "shell_version",   "identifier",
                       "bundle_type",     "register_listener",
                       "remove_listener", "supports_multiple_windows"};

// The event default set allows all four commands, in its own order.
Names EVENT[] = {"emit", "emit_to", "listen", "unlisten"};
Names EVENT_DEFAULT[] = {"listen", "unlisten", "emit", "emit_to"};

// The image default set also allows every command of its group.
Names IMAGE[] = {"from_bytes", "from_path", "new", "rgba", "size"};
Names IMAGE_DEFAULT[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// MENU_DEFAULT names the same 22 commands, so the menu default set allows every menu command.
Names MENU[] = {"append",
                "create_default",
                "get",
                "insert",
                "is_checked",
                "is_enabled",
                "items",
                "new",
                "popup",
                "prepend",
                "remove",
                "remove_at",
                "set_accelerator",
                "set_as_app_menu",
                "set_as_help_menu_for_nsapp",
                "set_as_window_menu",
                "set_as_windows_menu_for_nsapp",
                "set_checked",
                "set_enabled",
                "set_icon",
                "set_text",
                "text"};
Names MENU_DEFAULT[] = {"new",
                        "append",
                        "prepend",
                        "insert",
                        "remove",
                        "remove_at",
                        "items",
                        "get",
                        "popup",
                        "create_default",
                        "set_as_app_menu",
                        "set_as_window_menu",
                        "text",
                        "set_text",
                        "is_enabled",
                        "set_enabled",
                        "set_accelerator",
                        "set_as_windows_menu_for_nsapp",
                        "set_as_help_menu_for_nsapp",
                        "is_checked",
                        "set_checked",
                        "set_icon"};

// The path default set allows all eight path commands.
Names PATH[] = {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"};
Names PATH_DEFAULT[] = {"resolve_directory", "resolve", "normalize", "join",
                        "dirname",           "extname", "basename",  "is_absolute"};

// A single command, which the default set allows.
Names RESOURCES[] = {"close"};
Names RESOURCES_DEFAULT[] = {"close"};

// TRAY_DEFAULT lists all twelve of these, so the default set allows every tray command.
Names TRAY[] = {"get_by_id",
                "new",
                "remove_by_id",
                "set_icon",
                "set_icon_as_template",
                "set_icon_with_as_template",
                "set_menu",
                "set_show_menu_on_left_click",
                "set_temp_dir_path",
                "set_title",
                "set_tooltip",
                "set_visible"};
Names TRAY_DEFAULT[] = {"new",
                        "get_by_id",
                        "remove_by_id",
                        "set_icon",
                        "set_menu",
                        "set_tooltip",
                        "set_title",
                        "set_visible",
                        "set_temp_dir_path",
                        "set_icon_as_template",
                        "set_icon_with_as_template",
                        "set_show_menu_on_left_click"};

// Only four of these eighteen are in the webview default set.
Names WEBVIEW[] = {"clear_all_browsing_data",
                   "create_webview",
                   "create_webview_window",
                   "get_all_webviews",
                   "internal_toggle_devtools",
                   "print",
                   "reparent",
                   "set_webview_auto_resize",
                   "set_webview_background_color",
                   "set_webview_focus",
                   "set_webview_position",
                   "set_webview_size",
                   "set_webview_zoom",
                   "webview_close",
                   "webview_hide",
                   "webview_position",
                   "webview_show",
                   "webview_size"};
Names WEBVIEW_DEFAULT[] = {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"};

Names WINDOW[] = {"activity_name",
                  "available_monitors",
                  "center",
                  "close",
                  "create",
                  "current_monitor",
                  "cursor_position",
                  "destroy",
                  "get_all_windows",
                  "hide",
                  "inner_position",
                  "inner_size",
                  "internal_toggle_maximize",
                  "is_always_on_top",
                  "is_closable",
                  "is_decorated",
                  "is_enabled",
                  "is_focused",
                  "is_fullscreen",
                  "is_maximizable",
                  "is_maximized",
                  "is_minimizable",
                  "is_minimized",
                  "is_resizable",
                  "is_visible",
                  "maximize",
                  "minimize",
                  "monitor_from_point",
                  "outer_position",
                  "outer_size",
                  "primary_monitor",
                  "request_user_attention",
                  "scale_factor",
                  "scene_identifier",
                  "set_always_on_bottom",
                  "set_always_on_top",
                  "set_background_color",
                  "set_badge_count",
                  "set_badge_label",
                  "set_closable",
                  "set_content_protected",
                  "set_cursor_grab",
                  "set_cursor_icon",
                  "set_cursor_position",
                  "set_cursor_visible",
                  "set_decorations",
                  "set_effects",
                  "set_enabled",
                  "set_focus",
                  "set_focusable",
                  "set_fullscreen",
                  "set_icon",
                  "set_ignore_cursor_events",
                  "set_max_size",
                  "set_maximizable",
                  "set_min_size",
                  "set_minimizable",
                  "set_overlay_icon",
                  "set_position",
                  "set_progress_bar",
                  "set_resizable",
                  "set_shadow",
                  "set_simple_fullscreen",
                  "set_size",
                  "set_size_constraints",
                  "set_skip_taskbar",
                  "set_theme",
                  "set_title",
                  "set_title_bar_style",
                  "set_visible_on_all_workspaces",
                  "show",
                  "start_dragging",
                  "start_resize_dragging",
                  "theme",
                  "title",
                  "toggle_maximize",
                  "unmaximize",
                  "unminimize"};
// Holds no set_ command and none of show, hide, close, create or destroy; internal_toggle_maximize
// is the one toggle allowed.
Names WINDOW_DEFAULT[] = {"get_all_windows",    "scale_factor",
                          "inner_position",     "outer_position",
                          "inner_size",         "outer_size",
                          "is_fullscreen",      "is_minimized",
                          "is_maximized",       "is_focused",
                          "is_decorated",       "is_resizable",
                          "is_maximizable",     "is_minimizable",
                          "is_closable",        "is_visible",
                          "is_enabled",         "title",
                          "current_monitor",    "primary_monitor",
                          "monitor_from_point", "available_monitors",
                          "cursor_position",    "theme",
                          "is_always_on_top",   "activity_name",
                          "scene_identifier",   "internal_toggle_maximize"};

// Each BuiltinGroup's spans bind to the static arrays above; groups appear in name order.
BuiltinGroup const GROUPS[] = {
    {"app", APP, APP_DEFAULT},    {"event", EVENT, EVENT_DEFAULT},       {"image", IMAGE, IMAGE_DEFAULT},
    {"menu", MENU, MENU_DEFAULT}, {"path", PATH, PATH_DEFAULT},          {"resources", RESOURCES, RESOURCES_DEFAULT},
    {"tray", TRAY, TRAY_DEFAULT}, {"webview", WEBVIEW, WEBVIEW_DEFAULT}, {"window", WINDOW, WINDOW_DEFAULT},
};

// The order of the "core" default set's references; it names each of the nine groups in GROUPS
// once, and a name missing from GROUPS would refer to a manifest the catalogue does not hold.
Names AGGREGATE_ORDER[] = {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"};

// Permission identifiers use '-' where command names use '_', so "set_title" becomes "set-title"
// and yields "allow-set-title"; no other character changes.
std::string dashed(std::string_view command) {
    std::string s(command);
    for (char& c : s)
        if (c == '_') c = '-';
    return s;
}

}  // namespace

// Nine groups, in the order GROUPS lists them.
std::span<BuiltinGroup const> builtin_groups() { return GROUPS; }

// Checks neither part: ("window", "title") gives "plugin:window|title".
std::string builtin_command_name(std::string_view group, std::string_view command) {
    std::string name = "plugin:";
    name += group;
    name += '|';
    name += command;
    return name;
}

// For "window" this yields the manifest "core:window", with "allow-title" and "deny-title" among
// its permissions and a "default" set of "allow-get-all-windows", "allow-scale-factor" and so on.
PermissionCatalogue builtin_permission_catalogue() {
    PermissionCatalogue catalogue;
    for (BuiltinGroup const& group : GROUPS) {
        Manifest manifest;
        // emplace keeps an existing entry, so a name listed twice in a group would keep its first
        // permission.
        for (std::string_view command : group.commands) {
            std::string const allow = "allow-" + dashed(command);
            std::string const deny = "deny-" + dashed(command);
            // The identifier is dashed, but the allow and deny lists hold the command's own
            // underscored name, as matched against calls.
            manifest.permissions.emplace(allow, Permission{allow, {std::string(command)}, {}});
            manifest.permissions.emplace(deny, Permission{deny, {}, {std::string(command)}});
        }
        // Identifier "default" with an empty description; its references are bare names local to
        // this manifest.
        PermissionSet set{"default", "", {}};
        for (std::string_view command : group.defaults) set.permissions.push_back("allow-" + dashed(command));
        manifest.sets.emplace("default", std::move(set));
        // Keyed "core:" plus the group name, such as "core:window".
        catalogue.manifests.emplace("core:" + std::string(group.name), std::move(manifest));
    }
    // Holds no permissions, only a default set made of full references such as
    // "core:path:default".
    Manifest core;
    PermissionSet aggregate{"default", "", {}};
    for (std::string_view group : AGGREGATE_ORDER)
        aggregate.permissions.push_back("core:" + std::string(group) + ":default");
    core.sets.emplace("default", std::move(aggregate));
    catalogue.manifests.emplace("core", std::move(core));
    return catalogue;
}

}  // namespace talvern::window_shell
