/*
 * Checks the table of built-in command arguments and `check_builtin_arguments`, which refuses a
 * call whose listed argument is missing or of the wrong kind. The helpers `good`, `wrong`, `why`
 * and `required` give, for each `ArgumentKind`, a value that passes, values that fail, the reason
 * text the refusal ends with, and whether leaving the key out is refused. `check` reads argument
 * text with `read_arguments`, wraps it in a `CommandCall` and runs the check. The first test walks
 * every table entry the same way; the second pins exact texts for named commands and for commands
 * outside the table.
 */
#include "window_shell/builtin_arguments.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace talvern::window_shell {
namespace {

using enum ArgumentKind;

// A well-formed value of each kind, and values of the wrong kind with the
// reason the shell gives for them.
Json good(ArgumentKind kind) {
    // The trailing `return nullptr` is reached only for a value outside the listed cases.
    switch (kind) {
        case text:
        case optional_text:
            return "a";
        case texts:
            return Json::array({"a", "b"});
        case unsigned_integer:
            return 7;
        case optional_value:
            // `optional_value` is given an object here, and `wrong` lists no refused value for it.
            return Json{{"x", 1}};
    }
    return nullptr;
}

// A single string such as "a/b" is refused for `texts`, and so is an array nested inside the
// array.
std::vector<Json> wrong(ArgumentKind kind) {
    switch (kind) {
        case text:
            return {5, nullptr, Json::array({"a"}), Json::object()};
        case optional_text:
            return {5, false, Json::array({"a"})};
        case texts:
            return {"a/b", Json::array({5}), Json::array({Json::array({"a"})}), nullptr, Json::object()};
        case unsigned_integer:
            // 100.0 is refused although its value is whole: a number written as a float is not an
            // unsigned integer, and neither is "7" or true.
            return {-1, 2.5, 100.0, "7", nullptr, true};
        case optional_value:
            return {};
    }
    return {};
}

// The default branch serves `text` and `optional_text`; `optional_value` has no wrong values, so
// its reason is never compared.
std::string why(ArgumentKind kind) {
    switch (kind) {
        case texts:
            return "expected an array of strings";
        case unsigned_integer:
            return "expected an unsigned integer";
        default:
            return "expected a string";
    }
}

// Only these three kinds refuse an absent key; the others also take null.
bool required(ArgumentKind kind) { return kind == text || kind == texts || kind == unsigned_integer; }

// `raw` reads the text as bytes. If the reader refuses the text, the EXPECT fails and an empty
// `CallArguments` is checked instead.
Result<void> check(std::string_view command, std::string text, bool raw = false) {
    auto args = read_arguments(std::move(text), raw);
    EXPECT_TRUE(args) << args.error_text();
    // No state store, and an answer callback that drops the outcome: only the returned Result is
    // examined.
    CommandCall call(std::string(command), args ? std::move(*args) : CallArguments{}, nullptr, [](Outcome) {});
    return check_builtin_arguments(call);
}

TEST(BuiltinArguments, RefusesEachMissingOrWrongArgumentWithItsName) {
    for (auto const& entry : builtin_arguments()) {
        SCOPED_TRACE(entry.command);
        // `whole` holds every argument at a good value and must pass. Each later case then changes
        // exactly one member, so any refusal must name that member.
        Json whole = Json::object();
        for (auto const& a : entry.arguments) whole[std::string(a.name)] = good(a.kind);
        auto const ok = check(entry.command, to_compact(whole));
        EXPECT_TRUE(ok) << ok.error_text();
        bool takes_any = false;
        for (auto const& a : entry.arguments) {
            SCOPED_TRACE(a.name);
            std::string const invalid =
                "invalid args `" + std::string(a.name) + "` for command `" + std::string(entry.command) + "`: ";
            Json without = whole;
            without.erase(std::string(a.name));
            auto const missing = check(entry.command, to_compact(without));
            if (required(a.kind)) {
                takes_any = true;
                ASSERT_FALSE(missing);
                EXPECT_EQ(missing.error_text(), invalid + "missing required key " + std::string(a.name));
            } else {
                EXPECT_TRUE(missing) << missing.error_text();
                // For an optional argument, an explicit null passes just as absence does.
                Json with_null = whole;
                with_null[std::string(a.name)] = nullptr;
                EXPECT_TRUE(check(entry.command, to_compact(with_null)));
            }
            for (auto const& value : wrong(a.kind)) {
                SCOPED_TRACE(to_compact(value));
                Json changed = whole;
                changed[std::string(a.name)] = value;
                auto const refused = check(entry.command, to_compact(changed));
                ASSERT_FALSE(refused);
                EXPECT_EQ(refused.error_text(), invalid + why(a.kind));
            }
        }
        // Each entry takes something: raw bytes and a bare array carry nothing.
        ASSERT_TRUE(takes_any);
        // Raw bytes carry no members, and the refusal says so in its text.
        EXPECT_NE(check(entry.command, "\x01\x02", true).error_text().find("raw bytes"), std::string::npos);
        // A bare array has no keys, so the first required argument is reported missing.
        EXPECT_NE(check(entry.command, R"([["a"]])").error_text().find("missing required key"), std::string::npos);
    }
}

// When several arguments are wrong, the refusal names the first one in table order. For example,
// `listen` given only `event` reports `handler`. Commands outside the table pass whatever they
// carry, even "5" or a nested array.
TEST(BuiltinArguments, ChecksInTheTablesOrderAndLeavesOtherCommandsAlone) {
    struct Case {
        std::string_view command, args;
        std::string refused;  // empty: qualifies
    };
    Case const cases[] = {
        {"plugin:path|join", R"({"paths":"a/b"})",
         "invalid args `paths` for command `plugin:path|join`: expected an array of strings"},
        {"plugin:path|basename", "{}",
         "invalid args `path` for command `plugin:path|basename`: missing required key path"},
        {"plugin:path|basename", R"({"path":"a.txt","ext":null})", ""},
        {"plugin:path|resolve_directory", "{}",
         "invalid args `directory` for command `plugin:path|resolve_directory`: missing required key directory"},
        {"plugin:event|emit", R"({"event":5})",
         "invalid args `event` for command `plugin:event|emit`: expected a string"},
        {"plugin:event|emit", R"({"event":"e"})", ""},
        {"plugin:event|emit_to", "{}",
         "invalid args `target` for command `plugin:event|emit_to`: missing required key target"},
        {"plugin:event|listen", R"({"event":"e"})",
         "invalid args `handler` for command `plugin:event|listen`: missing required key handler"},
        // Members a command does not ask for are ignored.
        {"plugin:path|dirname", R"({"path":"/a/b","extra":[1]})", ""},
        {"plugin:window|title", R"([["a"]])", ""},
        {"plugin:app|version", "5", ""},
        {"set_desk_url", "{}", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::string(c.args));
        auto const checked = check(c.command, std::string(c.args));
        // An accepted call is compared as an empty string, which the `refused` field uses to mean
        // "qualifies".
        EXPECT_EQ(checked ? std::string() : checked.error_text(), c.refused);
    }
    // A command outside the table passes even with raw bytes.
    EXPECT_TRUE(check("plugin:window|title", "\x01", true));
}

}  // namespace
}  // namespace talvern::window_shell
