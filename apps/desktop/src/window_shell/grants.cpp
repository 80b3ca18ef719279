/*
 * Turns a grant declaration into a grant set and decides, per call, whether a caller may run a
 * command. resolve_grants expands each permission reference through the catalogue into command
 * names. It files one run of grants under each allowed or denied command: one grant per declared
 * origin, each sharing the declared window patterns. admit checks the denied map first, then
 * returns the matching allowed grants.
 */
#include "window_shell/grants.hpp"

namespace talvern::window_shell {
namespace {

struct Allowance {
    std::vector<std::string> allow;  // full command names
    std::vector<std::string> deny;
};

// "core:window:default" → manifest "core:window", name "default".
Result<void> expand(PermissionCatalogue const& catalogue, std::string_view reference, Allowance& out, int depth) {
    // Caps recursion over sets that name one another, so a cycle fails here instead of exhausting
    // the stack.
    if (depth > 16) return fail("permission sets nest too deeply at \"" + std::string(reference) + "\"");
    // Splits at the last colon, so the manifest key may itself hold colons: "core:default" gives
    // manifest "core", name "default".
    std::size_t const colon = reference.rfind(':');
    if (colon == std::string_view::npos) return fail("permission \"" + std::string(reference) + "\" names no manifest");
    std::string_view const manifest_key = reference.substr(0, colon);
    std::string_view const name = reference.substr(colon + 1);
    auto manifest = catalogue.manifests.find(manifest_key);
    if (manifest == catalogue.manifests.end())
        return fail("permission \"" + std::string(reference) + "\" names an unknown manifest");
    // "core:window" holds the window group's commands.
    std::string_view const group = manifest_key.substr(
        manifest_key.find(':') == std::string_view::npos ? manifest_key.size() : manifest_key.find(':') + 1);
    // A set is looked up before a permission of the same name. A member without a colon is taken
    // relative to this manifest, so "allow-title" in "core:window" becomes
    // "core:window:allow-title".
    if (auto set = manifest->second.sets.find(name); set != manifest->second.sets.end()) {
        for (std::string const& member : set->second.permissions) {
            std::string const full =
                member.find(':') == std::string::npos ? std::string(manifest_key) + ":" + member : member;
            if (auto done = expand(catalogue, full, out, depth + 1); !done) return done;
        }
        return {};
    }
    if (auto permission = manifest->second.permissions.find(name); permission != manifest->second.permissions.end()) {
        // Commands are named through the group: the manifest key after its first colon, or empty
        // for a key with none ("core" gives "").
        for (std::string const& c : permission->second.allow) out.allow.push_back(builtin_command_name(group, c));
        for (std::string const& c : permission->second.deny) out.deny.push_back(builtin_command_name(group, c));
        return {};
    }
    return fail("permission \"" + std::string(reference) + "\" is not in the catalogue");
}

bool any_matches(std::vector<LabelPattern> const& patterns, std::string_view label) {
    for (auto const& p : patterns)
        if (p.matches(label)) return true;
    return false;
}

// A local caller matches only grants without a URL pattern; a remote one needs a pattern and a
// parsed URL that it matches. The label must then match a webview or window pattern, so a grant
// with both lists empty matches no caller.
bool grant_matches(Grant const& grant, Caller const& caller, std::optional<Url> const& url) {
    if (caller.kind == Origin::local) {
        if (grant.origin.remote) return false;
    } else {
        if (!grant.origin.remote || !url || !grant.origin.remote->matches(*url)) return false;
    }
    return any_matches(grant.webviews, caller.window) || any_matches(grant.windows, caller.window);
}

std::vector<Grant const*> matching(std::map<std::string, std::vector<Grant>, std::less<>> const& map,
                                   std::string_view command, Caller const& caller, std::optional<Url> const& url) {
    std::vector<Grant const*> found;
    auto entry = map.find(command);
    if (entry == map.end()) return found;
    for (Grant const& g : entry->second)
        if (grant_matches(g, caller, url)) found.push_back(&g);
    return found;
}

}  // namespace

Result<GrantSet> resolve_grants(PermissionCatalogue const& catalogue, GrantDeclaration const& declaration) {
    std::vector<LabelPattern> windows;
    for (std::string const& w : declaration.windows) {
        auto p = parse_label_pattern(w);
        if (!p) return p.error();
        windows.push_back(std::move(*p));
    }
    std::vector<OriginContext> origins;
    if (declaration.local) origins.push_back(OriginContext{});
    for (std::string const& u : declaration.remote_urls) {
        auto p = parse_url_pattern(u);
        if (!p) return p.error();
        origins.push_back(OriginContext{std::move(*p)});
    }
    auto run_of_grants = [&] {
        std::vector<Grant> run;
        run.reserve(origins.size());
        for (OriginContext const& o : origins) run.push_back(Grant{o, windows, {}, std::nullopt});
        return run;
    };

    GrantSet set;
    auto add = [&](auto& map, std::string const& command) {
        // operator[] creates the entry even for an empty run, which is what a declaration with no
        // origin at all produces.
        auto& list = map[command];
        auto run = run_of_grants();
        list.insert(list.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
    };
    // A command reached by two references gets two runs appended; any expansion error stops the
    // whole resolution.
    for (std::string const& reference : declaration.permissions) {
        Allowance allowance;
        if (auto done = expand(catalogue, reference, allowance, 0); !done) return done.error();
        for (std::string const& c : allowance.allow) add(set.allowed, c);
        for (std::string const& c : allowance.deny) add(set.denied, c);
    }
    for (std::string const& c : declaration.app_commands) add(set.allowed, c);
    return set;
}

std::optional<std::vector<Grant const*>> admit(GrantSet const& grants, std::string_view command, Caller const& caller) {
    if (command == CHANNEL_FETCH_COMMAND) return std::vector<Grant const*>{};
    std::optional<Url> url;
    // An origin that does not parse leaves no URL, so no grant with a URL pattern can match it.
    if (caller.kind == Origin::remote) {
        if (auto parsed = parse_url(caller.origin)) url = std::move(*parsed);
    }
    // Deny wins: one matching deny refuses the call whatever the allowed map holds.
    if (!matching(grants.denied, command, caller, url).empty()) return std::nullopt;
    std::vector<Grant const*> found = matching(grants.allowed, command, caller, url);
    bool const builtin = command.starts_with("plugin:");
    // Only a local caller's non-plugin commands can pass with an empty list, and only while the
    // set does not require grants for them.
    if (!builtin && caller.kind == Origin::local && !grants.app_commands_need_grant) return found;
    if (found.empty()) return std::nullopt;
    return found;
}

}  // namespace talvern::window_shell
