#pragma once
// What each built-in command reads of its arguments object, checked before
// the command acts: a call with an argument missing or of the wrong kind is
// refused with the shell's argument text, and nothing is done.
#include <span>
#include <string_view>

#include "support/result.hpp"
#include "window_shell/call.hpp"

namespace talvern::window_shell {

enum class ArgumentKind {
    text,              // a string, required
    optional_text,     // a string, or absent or null
    texts,             // an array of strings, required
    unsigned_integer,  // a non-negative integer without fraction or exponent, required
    optional_value,    // any JSON value, or absent
};

struct BuiltinArgument {
    std::string_view name;
    ArgumentKind kind;
};

struct BuiltinArguments {
    std::string_view command;  // "plugin:path|join"
    std::span<BuiltinArgument const> arguments;
};

// Every built-in command that reads an argument; any other reads none and
// ignores what the call carries.
std::span<BuiltinArguments const> builtin_arguments();

// The call's arguments against its command's entry, in the entry's order:
// the shell's text for the first argument that does not qualify.
Result<void> check_builtin_arguments(CommandCall const& call);

}  // namespace talvern::window_shell
