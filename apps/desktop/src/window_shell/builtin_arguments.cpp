/*
 * Keeps, for each built-in command that reads arguments, the ordered names and kinds it expects,
 * and checks a call against them before the command runs. check_builtin_arguments looks the call's
 * command up by exact name, and a command with no entry, including every non-built-in one, passes
 * unchecked. Each listed argument is read through the CommandCall accessor for its kind. The first
 * read that fails becomes the result, so a rejection names only that argument.
 */
#include "window_shell/builtin_arguments.hpp"

#include <algorithm>

namespace talvern::window_shell {

namespace {

using enum ArgumentKind;

constexpr BuiltinArgument PATHS[] = {{"paths", texts}};
constexpr BuiltinArgument PATH[] = {{"path", text}};
constexpr BuiltinArgument BASENAME[] = {{"path", text}, {"ext", optional_text}};
constexpr BuiltinArgument RESOLVE_DIRECTORY[] = {{"directory", text}, {"path", optional_text}};
constexpr BuiltinArgument LISTEN[] = {{"event", text}, {"handler", unsigned_integer}};
constexpr BuiltinArgument UNLISTEN[] = {{"event", text}, {"eventId", unsigned_integer}};
constexpr BuiltinArgument EMIT[] = {{"event", text}, {"payload", optional_value}};
// The target first: a call without one names no window.
constexpr BuiltinArgument EMIT_TO[] = {{"target", text}, {"event", text}, {"payload", optional_value}};

constexpr BuiltinArguments TABLE[] = {
    {"plugin:path|join", PATHS},       {"plugin:path|resolve", PATHS},
    {"plugin:path|normalize", PATH},   {"plugin:path|dirname", PATH},
    {"plugin:path|extname", PATH},     {"plugin:path|basename", BASENAME},
    {"plugin:path|is_absolute", PATH}, {"plugin:path|resolve_directory", RESOLVE_DIRECTORY},
    {"plugin:event|listen", LISTEN},   {"plugin:event|unlisten", UNLISTEN},
    {"plugin:event|emit", EMIT},       {"plugin:event|emit_to", EMIT_TO},
};

// Succeeds when the call's member under the argument's name reads as its kind; the value read is
// dropped, since the command reads it again itself.
Result<void> qualifies(CommandCall const& call, BuiltinArgument const& argument) {
    auto const failed = [](auto const& read) -> Result<void> {
        if (!read) return read.error();
        return {};
    };
    switch (argument.kind) {
        case text:
            return failed(call.text(argument.name));
        case optional_text:
            return failed(call.optional_text(argument.name));
        case texts:
            return failed(call.texts(argument.name));
        case unsigned_integer:
            return failed(call.required_unsigned_integer(argument.name));
        // Any value or none qualifies, so a payload never fails the check.
        case optional_value:
            return {};
    }
    // Reached only for a value outside the enumeration, which qualifies.
    return {};
}

}  // namespace

std::span<BuiltinArguments const> builtin_arguments() { return TABLE; }

Result<void> check_builtin_arguments(CommandCall const& call) {
    auto const* entry =
        std::find_if(std::begin(TABLE), std::end(TABLE), [&](auto const& e) { return e.command == call.command(); });
    // A command missing from the table reads no argument, so there is nothing to refuse.
    if (entry == std::end(TABLE)) return {};
    for (auto const& argument : entry->arguments)
        if (auto checked = qualifies(call, argument); !checked) return checked;
    return {};
}

}  // namespace talvern::window_shell
