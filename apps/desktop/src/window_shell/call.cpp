/*
 * Turns a call's argument text into a value once, then serves typed reads of its members and the
 * call's single answer. Every typed read refuses raw-byte calls and builds its failure through
 * bad_argument, so refusals share one form naming the argument and the command. resolve and reject
 * both pass through answered_, so only the first answer reaches respond_. shown shortens echoed
 * text at a UTF-8 character boundary.
 */
#include "window_shell/call.hpp"

#include <utility>

namespace talvern::window_shell {

namespace {

// The most of the reader's own text that a rejection repeats: enough for
// where and why, not the whole token it stopped in.
constexpr std::size_t READER_TEXT_LIMIT = 512;

}  // namespace

Result<CallArguments> read_arguments(std::string text, bool raw) {
    CallArguments args{std::move(text), raw, nullptr};
    // Raw bytes are not parsed: their value stays null, and every typed read refuses them.
    if (raw) return args;
    // A call without arguments carries an empty object.
    if (args.text.find_first_not_of(" \t\r\n") == std::string::npos) {
        args.value = Json::object();
        return args;
    }
    auto parsed = parse_json(args.text);
    // Only the reader's message is kept, cut to READER_TEXT_LIMIT bytes.
    if (!parsed)
        return fail("the arguments of the call cannot be read: " + shown(parsed.error_text(), READER_TEXT_LIMIT));
    args.value = std::move(*parsed);
    return args;
}

CommandCall::CommandCall(std::string command, CallArguments arguments, StateStore const* store, Respond respond)
    : command_(std::move(command)), args_(std::move(arguments)), store_(store), respond_(std::move(respond)) {}

Json const* CommandCall::member(std::string_view name) const {
    // Arguments that are JSON but not an object, such as an array, have no members, so every
    // required read fails as missing.
    if (!args_.value.is_object()) return nullptr;
    auto it = args_.value.find(name);
    return it == args_.value.end() ? nullptr : &*it;
}

Error CommandCall::bad_argument(std::string_view name, std::string_view why) const {
    return fail("invalid args `" + std::string(name) + "` for command `" + command_ + "`: " + std::string(why));
}

Error CommandCall::missing_state(std::string_view name) const {
    return fail("state `" + std::string(name) + "` for command `" + command_ + "` is not managed");
}

Result<std::string> CommandCall::text(std::string_view name) const {
    if (args_.raw) return bad_argument(name, "the call carries raw bytes, not a JSON object");
    Json const* value = member(name);
    if (!value) return bad_argument(name, "missing required key " + std::string(name));
    if (!value->is_string()) return bad_argument(name, "expected a string");
    return value->get<std::string>();
}

Result<std::optional<std::string>> CommandCall::optional_text(std::string_view name) const {
    if (args_.raw) return bad_argument(name, "the call carries raw bytes, not a JSON object");
    Json const* value = member(name);
    if (!value || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return bad_argument(name, "expected a string");
    return std::optional<std::string>(value->get<std::string>());
}

Result<std::vector<std::string>> CommandCall::texts(std::string_view name) const {
    if (args_.raw) return bad_argument(name, "the call carries raw bytes, not a JSON object");
    Json const* value = member(name);
    if (!value) return bad_argument(name, "missing required key " + std::string(name));
    // Built before the loop so that a non-array and a non-string item give the same text.
    Error const wrong = bad_argument(name, "expected an array of strings");
    if (!value->is_array()) return wrong;
    std::vector<std::string> out;
    for (auto const& item : *value) {
        if (!item.is_string()) return wrong;
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<std::optional<std::uint64_t>> CommandCall::unsigned_integer(std::string_view name) const {
    if (args_.raw) return bad_argument(name, "the call carries raw bytes, not a JSON object");
    Json const* value = member(name);
    // Absent and null both give no value; required_unsigned_integer below refuses null as not an
    // unsigned integer.
    if (!value || value->is_null()) return std::optional<std::uint64_t>();
    // The JSON reader keeps every non-negative integer without a fraction or
    // an exponent as unsigned; negatives and floats land elsewhere.
    if (!value->is_number_unsigned()) return bad_argument(name, "expected an unsigned integer");
    return std::optional<std::uint64_t>(value->get<std::uint64_t>());
}

Result<std::uint64_t> CommandCall::required_unsigned_integer(std::string_view name) const {
    if (args_.raw) return bad_argument(name, "the call carries raw bytes, not a JSON object");
    Json const* value = member(name);
    if (!value) return bad_argument(name, "missing required key " + std::string(name));
    if (!value->is_number_unsigned()) return bad_argument(name, "expected an unsigned integer");
    return value->get<std::uint64_t>();
}

void CommandCall::resolve(std::string compact_json) {
    // std::exchange sets the flag and returns its old value, so only the first resolve or reject
    // calls respond_.
    if (std::exchange(answered_, true)) return;
    respond_(Outcome{true, std::move(compact_json)});
}

void CommandCall::resolve(Json const& value) { resolve(to_compact(value)); }
void CommandCall::resolve(OrderedJson const& value) { resolve(to_compact(value)); }

void CommandCall::reject(std::string_view text) {
    if (std::exchange(answered_, true)) return;
    // The rejection text goes out encoded as a JSON string, as the answer goes out as JSON.
    respond_(Outcome{false, to_compact(Json(std::string(text)))});
}

std::string shown(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // With limit 5, "abcd" followed by a two-byte é puts byte 5 inside é, so cut backs up to 4 and
    // the result is "abcd" plus the ellipsis. The ellipsis adds three bytes beyond the limit.
    std::size_t cut = limit;
    // Back to the start of a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "\u2026";
}

// Each rejection text echoes the command, and the origin, only through shown with ECHO_LIMIT.
std::string not_found_text(std::string_view command) { return "command " + shown(command) + " not found"; }

std::string not_admitted_text(std::string_view command, std::string_view origin) {
    return "command " + shown(command) + " not allowed from origin " + shown(origin);
}

std::string not_supported_text(std::string_view command) {
    return "command " + shown(command) + " is not supported by this window shell";
}

}  // namespace talvern::window_shell
