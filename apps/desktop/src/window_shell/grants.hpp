#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "window_shell/command_catalogue.hpp"
#include "window_shell/origin.hpp"
#include "window_shell/url_pattern.hpp"

namespace talvern::window_shell {

// A grant's origin context: local (no pattern) or one URL pattern.
struct OriginContext {
    std::optional<UrlPattern> remote;  // nothing: the embedded pages
};

struct Grant {
    OriginContext origin;
    std::vector<LabelPattern> windows;
    std::vector<LabelPattern> webviews;
    std::optional<std::uint64_t> scope;
};

struct GrantSet {
    std::map<std::string, std::vector<Grant>, std::less<>> allowed;
    std::map<std::string, std::vector<Grant>, std::less<>> denied;
    // Off: the application's own commands (not "plugin:") need no grant
    // from the embedded pages. Other origins always need one.
    bool app_commands_need_grant = false;
};

// What the grant set is resolved from.
struct GrantDeclaration {
    std::string identifier;
    std::string description;
    std::vector<std::string> windows;      // label patterns
    bool local = true;                     // the embedded pages
    std::vector<std::string> remote_urls;  // URL patterns, in order
    // Permission references, in order: "core:default", "core:window:default",
    // "core:window:allow-title" ...
    std::vector<std::string> permissions;
    std::vector<std::string> app_commands;  // the application's own commands, bare names
};

// Expands the declaration's sets against the catalogue, one run of grants
// per reference; parses every pattern. Fails with the parser's text or on a
// reference the catalogue lacks.
Result<GrantSet> resolve_grants(PermissionCatalogue const& catalogue, GrantDeclaration const& declaration);

// The catalogue and the grant set, as the shell consults them for each call.
struct CommandAuthority {
    PermissionCatalogue catalogue;
    GrantSet grants;
};

// The page that makes a call, from the calling frame's Origin header to the
// grant set's verdict.
struct Caller {
    Origin kind = Origin::remote;
    std::string origin;  // the frame's origin, serialised as scheme://host[:port]
    std::string window;  // label of the calling window, and of the one web view it holds
};

// The grants that match a call of `command` by `caller`, in stored order, or
// nothing when refused.
std::optional<std::vector<Grant const*>> admit(GrantSet const& grants, std::string_view command, Caller const& caller);

}  // namespace talvern::window_shell
