#pragma once
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::window_shell {

// The shell's built-in commands of one group, called from pages as
// "plugin:<group>|<command>".
struct BuiltinGroup {
    std::string_view name;                       // "window"
    std::span<std::string_view const> commands;  // every command of the group
    std::span<std::string_view const> defaults;  // what the group's default set allows, in its order
};

// app, event, image, menu, path, resources, tray, webview, window.
std::span<BuiltinGroup const> builtin_groups();

// "plugin:window|title"
std::string builtin_command_name(std::string_view group, std::string_view command);

// Admitted whatever the grants say: the shell's internal channel-data fetch.
inline constexpr std::string_view CHANNEL_FETCH_COMMAND = "plugin:__WINDOW_SHELL_CHANNEL__|fetch";

// One permission: allows or denies some commands of its group.
struct Permission {
    std::string identifier;  // "allow-set-title"
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// A named set of permissions or of other sets ("core:window:default").
struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;  // "allow-title", or full references such as "core:window:default"
};

struct Manifest {
    std::map<std::string, Permission, std::less<>> permissions;
    std::map<std::string, PermissionSet, std::less<>> sets;
};

// Manifests keyed "core", "core:app", ... "core:window". The group manifests
// hold "allow-" and "deny-" permissions for each built-in command ("-" for
// "_") and a "default" set; "core" holds only its "default" set, naming the
// nine group default sets.
struct PermissionCatalogue {
    std::map<std::string, Manifest, std::less<>> manifests;
};

PermissionCatalogue builtin_permission_catalogue();

}  // namespace talvern::window_shell
