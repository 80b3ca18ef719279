/*
 * Maps page-script command names to handlers in one static table and dispatches each call to it by
 * exact name. Each handler reads its arguments from the call, rejecting with the reader's error
 * text when reading fails, then runs its operation and resolves or rejects the call once. The host
 * commands take the shared HostFlag from the call's state under "state" and answer with the status
 * JSON.
 */
#include "shell/command_table.hpp"

#include <map>
#include <string>
#include <vector>

#include "host/host_log.hpp"
#include "host/host_probe.hpp"
#include "host/host_status.hpp"
#include "host/product_folders.hpp"
#include "shell/desk_address.hpp"
#include "shell/join_link.hpp"
#include "support/version.hpp"
#include "update/install.hpp"
#include "update/update_check.hpp"
#include "update/update_settings.hpp"

namespace talvern {

namespace {

using window_shell::CommandCall;

// Resolves with the value or rejects with the error text, so each caller answers exactly once.
template <typename T>
void answer(CommandCall& call, Result<T> const& result) {
    if (result)
        call.resolve(*result);
    else
        call.reject(result.error_text());
}

void app_version(CommandCall& call) { call.resolve(Json(std::string(APP_VERSION))); }
void is_studio(CommandCall& call) { call.resolve(Json(is_studio_disk())); }
void take_join_command(CommandCall& call) {
    auto record = take_join();
    // With no pending join record the answer is null, which the splash page skips.
    call.resolve(record ? *record : Json(nullptr));
}
void get_desk_url_command(CommandCall& call) { call.resolve(Json(get_desk_url())); }

void set_desk_url_command(CommandCall& call) {
    auto url = call.text("url");
    if (!url) return call.reject(url.error_text());
    auto stored = set_desk_url(*url);
    if (!stored) return call.reject(stored.error_text());
    call.resolve(Json(*stored));
}

// Operation takes a HostFlag& and returns either HostStatus or Result<HostStatus>; both become the
// Result here, so host_start, which cannot fail, shares this wrapper with stop and restart.
template <auto Operation>
void host_command(CommandCall& call) {
    auto flag = call.state<HostFlag>("state");
    if (!flag) return call.reject(flag.error_text());
    Result<HostStatus> const status = Operation(**flag);
    if (!status) return call.reject(status.error_text());
    call.resolve(to_json(*status));
}

// Adapts status_of, which takes a const flag, to the HostFlag& shape that host_command calls.
HostStatus host_status_of(HostFlag& flag) { return status_of(flag); }

void host_log_tail_command(CommandCall& call) {
    // The count goes on as read; host_log_tail holds it to 1..400.
    auto n = call.unsigned_integer("n");
    if (!n) return call.reject(n.error_text());
    answer(call, host_log_tail(*n));
}

void open_folder_command(CommandCall& call) {
    auto id = call.text("id");
    if (!id) return call.reject(id.error_text());
    answer(call, open_folder(*id));
}

void check_update_command(CommandCall& call) { answer(call, check_update(compiled_update_settings())); }
void install_update_command(CommandCall& call) { answer(call, install_update(compiled_update_settings())); }

using Command = void (*)(CommandCall&);
// Built once on first use; the transparent comparator lets find look up the call's name without
// making a std::string key.
std::map<std::string, Command, std::less<>> const& table() {
    static std::map<std::string, Command, std::less<>> const commands{
        {"app_version", app_version},
        {"is_studio", is_studio},
        {"take_join", take_join_command},
        {"get_desk_url", get_desk_url_command},
        {"set_desk_url", set_desk_url_command},
        {"host_status", host_command<host_status_of>},
        {"host_start", host_command<host_start>},
        {"host_stop", host_command<host_stop>},
        {"host_restart", host_command<host_restart>},
        {"host_log_tail", host_log_tail_command},
        {"open_folder", open_folder_command},
        {"check_update", check_update_command},
        {"install_update", install_update_command},
    };
    return commands;
}

}  // namespace

std::vector<std::string> command_names() {
    std::vector<std::string> names;
    // Map iteration gives the names in ascending order.
    for (auto const& [name, command] : table()) names.push_back(name);
    return names;
}

bool command_handler(CommandCall& call) {
    auto it = table().find(call.command());
    // An unknown name returns false and leaves the call unanswered.
    if (it == table().end()) return false;
    it->second(call);
    return true;
}

}  // namespace talvern
