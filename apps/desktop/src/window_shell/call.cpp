#include "window_shell/call.hpp"

#include <utility>

namespace talvern::window_shell {

CommandCall::CommandCall(std::string command, std::string_view body, bool raw, StateStore const* store, Respond respond)
    : command_(std::move(command)), text_(body), raw_(raw), store_(store), respond_(std::move(respond)) {
    if (!raw_) {
        // A call without a body carries no arguments.
        if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            args_ = Json::object();
        } else if (auto parsed = parse_json(body)) {
            args_ = std::move(*parsed);
        }
    }
}

Json const& CommandCall::arguments() const {
    static Json const none;
    return args_ ? *args_ : none;
}

Json const* CommandCall::member(std::string_view name) const {
    if (!args_ || !args_->is_object()) return nullptr;
    auto it = args_->find(name);
    return it == args_->end() ? nullptr : &*it;
}

Error CommandCall::bad_argument(std::string_view name, std::string_view why) const {
    return fail("invalid args `" + std::string(name) + "` for command `" + command_ + "`: " + std::string(why));
}

Error CommandCall::missing_state(std::string_view name) const {
    return fail("state `" + std::string(name) + "` for command `" + command_ + "` is not managed");
}

Result<std::string> CommandCall::text(std::string_view name) const {
    if (raw_) return bad_argument(name, "the call carries raw bytes, not a JSON object");
    Json const* value = member(name);
    if (!value) return bad_argument(name, "missing required key " + std::string(name));
    if (!value->is_string()) return bad_argument(name, "expected a string");
    return value->get<std::string>();
}

Result<std::optional<std::uint64_t>> CommandCall::unsigned_integer(std::string_view name) const {
    if (raw_) return bad_argument(name, "the call carries raw bytes, not a JSON object");
    Json const* value = member(name);
    if (!value || value->is_null()) return std::optional<std::uint64_t>();
    // The JSON reader keeps every non-negative integer without a fraction or
    // an exponent as unsigned; negatives and floats land elsewhere.
    if (!value->is_number_unsigned()) return bad_argument(name, "expected an unsigned integer");
    return std::optional<std::uint64_t>(value->get<std::uint64_t>());
}

void CommandCall::resolve(std::string compact_json) {
    if (std::exchange(answered_, true)) return;
    respond_(Outcome{true, std::move(compact_json)});
}

void CommandCall::resolve(Json const& value) { resolve(to_compact(value)); }
void CommandCall::resolve(OrderedJson const& value) { resolve(to_compact(value)); }

void CommandCall::reject(std::string_view text) {
    if (std::exchange(answered_, true)) return;
    respond_(Outcome{false, to_compact(Json(std::string(text)))});
}

std::string not_found_text(std::string_view command) { return "command " + std::string(command) + " not found"; }

std::string not_admitted_text(std::string_view command, std::string_view origin) {
    return "command " + std::string(command) + " not allowed from origin " + std::string(origin);
}

std::string not_supported_text(std::string_view command) {
    return "command " + std::string(command) + " is not supported by this window shell";
}

}  // namespace talvern::window_shell
