/*
 * Covers `CommandCall`, the object a command receives. `read_arguments` turns argument text into
 * `CallArguments`, holding the parsed value and the text as sent. The accessors `text`,
 * `unsigned_integer` and `state` each read one member and return a Result whose refusal names the
 * member and the command. `make` builds a call named cmd whose answer callback records answers in
 * an `Answered`. Also covered: the reader's refusals and their length bound, the cut applied to
 * names and origins in rejection texts, answering only once, and state lookup by type.
 */
#include "window_shell/call.hpp"

#include <gtest/gtest.h>

namespace talvern::window_shell {
namespace {

// `count` records how often the answer callback ran, and `last` holds the most recent outcome.
struct Answered {
    int count = 0;
    Outcome last;
};

// The callback captures `out` by reference, so `out` must outlive the call. `store` may be null.
CommandCall make(std::string_view body, Answered& out, bool raw = false, StateStore const* store = nullptr) {
    auto args = read_arguments(std::string(body), raw);
    EXPECT_TRUE(args) << args.error_text();
    return CommandCall("cmd", args ? std::move(*args) : CallArguments{}, store, [&out](Outcome o) {
        ++out.count;
        out.last = std::move(o);
    });
}

TEST(CommandCall, ReadsTextArguments) {
    struct Case {
        char const* body;
        bool ok;
    };
    // Only a JSON string qualifies, the empty string included. Absence, null, another type, a key
    // differing in case and a non-object body are refused. Blank bodies read as an empty object,
    // so they are refused as missing.
    Case const cases[] = {
        {R"({"url":"http://a"})", true},
        {R"({"url":""})", true},
        {R"({})", false},
        {R"({"url":null})", false},
        {R"({"url":42})", false},
        {R"({"URL":"x"})", false},
        {R"(["http://a"])", false},
        {R"("http://a")", false},
        {"", false},
        {" \t\r\n", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body);
        Answered out;
        auto call = make(c.body, out);
        auto url = call.text("url");
        EXPECT_EQ(static_cast<bool>(url), c.ok);
        if (!url) {
            EXPECT_NE(url.error_text().find("`url`"), std::string::npos);
            EXPECT_NE(url.error_text().find("cmd"), std::string::npos);
        }
    }
}

TEST(CommandCall, ReadsUnsignedIntegers) {
    struct Case {
        char const* body;
        bool ok;
        std::optional<std::uint64_t> value;
    };
    // Absence and null yield an empty optional. The accepted range is 0 to 18446744073709551615,
    // which is 2^64 - 1; one more is refused. A fraction or exponent is refused even when the
    // value is whole, as with 5.0 and 1e2.
    Case const cases[] = {
        {R"({})", true, std::nullopt},
        {R"({"n":null})", true, std::nullopt},
        {R"({"n":0})", true, 0},
        {R"({"n":5000})", true, 5000},
        {R"({"n":18446744073709551615})", true, 18446744073709551615ull},
        {R"({"n":18446744073709551616})", false, std::nullopt},
        {R"({"n":-1})", false, std::nullopt},
        {R"({"n":2.5})", false, std::nullopt},
        {R"({"n":5.0})", false, std::nullopt},
        {R"({"n":1e2})", false, std::nullopt},
        {R"({"n":"5"})", false, std::nullopt},
        {R"({"n":true})", false, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body);
        Answered out;
        auto call = make(c.body, out);
        auto n = call.unsigned_integer("n");
        ASSERT_EQ(static_cast<bool>(n), c.ok);
        if (n) {
            EXPECT_EQ(*n, c.value);
        } else {
            EXPECT_NE(n.error_text().find("`n`"), std::string::npos);
        }
    }
}

TEST(CommandCall, ArgumentsTheReaderRefusesNeverReachACommand) {
    std::string const cannot = "the arguments of the call cannot be read: ";
    struct Case {
        std::string name;
        std::string text;
        std::string why;  // in the reader's text
    };
    // Each case must be refused with the fixed prefix and the reader's own reason, which for NUL
    // outside a string gives the byte where it stands.
    Case const cases[] = {
        {"trailing comma", R"({"url":"http://a",})", "parse error"},
        {"not JSON", "url=http://a", "parse error"},
        {"two values", R"({} {})", "parse error"},
        {"1e400", R"({"n":1e400})", "number overflow"},
        {"tab inside a string", "{\"url\":\"a\tb\"}", "control character U+0009"},
        {"lone high surrogate", R"({"url":"half \ud83d"})", "surrogate U+D800..U+DBFF"},
        {"lone low surrogate", R"({"url":"half \ude00"})", "surrogate U+DC00..U+DFFF"},
        {"invalid UTF-8", "{\"url\":\"\xff\"}", "ill-formed UTF-8"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "byte-order mark"},
        // The text is read whole, by its length: a NUL byte ends nothing.
        {"NUL then garbage", std::string("{\"paths\":[\"a\"]}\0this is not JSON ]]]}", 37),
         "a NUL byte stands outside a string at byte 16"},
        {"NUL then a second object", std::string("{\"url\":\"a\"}\0{\"url\":\"b\"}", 23),
         "a NUL byte stands outside a string at byte 12"},
        {"NUL first", std::string("\0{}", 3), "a NUL byte stands outside a string at byte 1"},
        {"NUL after white space", std::string("{} \0", 4), "a NUL byte stands outside a string at byte 4"},
        {"NUL inside an object", std::string("{\"url\":\0\"a\"}", 12), "a NUL byte stands outside a string"},
        {"NUL then bytes not UTF-8", std::string("{\"url\":\"a\"}\0\xff\xfe", 14),
         "a NUL byte stands outside a string at byte 12"},
        {"NUL inside a string", std::string("{\"url\":\"a\0b\"}", 13), "control character U+0000 (NUL)"},
        // The reader names the token it stopped in: the rejection keeps a prefix.
        {"long token", "{\"url\":\"" + std::string(1 << 20, 'x') + "\t\"}", "control character"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto args = read_arguments(c.text, false);
        ASSERT_FALSE(args);
        EXPECT_TRUE(args.error_text().starts_with(cannot)) << args.error_text();
        EXPECT_NE(args.error_text().find(c.why), std::string::npos) << args.error_text();
        // At most 512 bytes of the reader's text are kept, plus 3 for the UTF-8 ellipsis; the
        // "long token" case's megabyte string checks the cut.
        EXPECT_LE(args.error_text().size(), cannot.size() + 512 + 3);
    }
    // Read as sent: a pair of surrogates, blank text, raw bytes as they are.
    auto pair = read_arguments(R"({"s":"\ud83d\ude00"})", false);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->value["s"], "\U0001F600");
    EXPECT_EQ(pair->text, R"({"s":"\ud83d\ude00"})");
    EXPECT_EQ(read_arguments(" \n", false)->value, Json::object());
    // Raw arguments keep their text byte for byte, and their value stays null.
    auto raw = read_arguments("{,\xff", true);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->text, "{,\xff");
    EXPECT_TRUE(raw->value.is_null());
}

TEST(CommandCall, RejectionsRepeatAShortPrefixOfNamesAndOrigins) {
    std::string const name(10000, 'a');
    std::string const origin = "http://" + std::string(10000, 'b') + ".test";
    // Even with 10000-byte inputs, each text stays below 2 * `ECHO_LIMIT` + 80, and the name is
    // cut to `ECHO_LIMIT` bytes followed by an ellipsis.
    for (auto const& text : {not_found_text(name), not_admitted_text(name, origin), not_supported_text(name)}) {
        EXPECT_LT(text.size(), 2 * ECHO_LIMIT + 80);
        EXPECT_NE(text.find(std::string(ECHO_LIMIT, 'a') + "\u2026"), std::string::npos);
    }
    EXPECT_EQ(not_admitted_text("take_join", "http://127.0.0.1:7461"),
              "command take_join not allowed from origin http://127.0.0.1:7461");
    // A cut never splits a character.
    EXPECT_EQ(shown("\u00e9\u00e9", 3), "\u00e9\u2026");
    EXPECT_EQ(shown("abc", 3), "abc");
}

// With raw bytes the value is null, so every member read is refused.
TEST(CommandCall, RawBytesQualifyForNoArgument) {
    Answered out;
    auto call = make("\x01\x02", out, true);
    EXPECT_FALSE(call.text("id"));
    EXPECT_FALSE(call.unsigned_integer("n"));
}

TEST(CommandCall, AnswersOnceAndRejectsAsAPlainText) {
    Answered out;
    auto call = make("{}", out);
    // The resolve after the reject is ignored: the callback runs once. The rejection's JSON is a
    // string with its quotes escaped.
    call.reject("no \"such\" thing");
    call.resolve(Json(1));
    EXPECT_EQ(out.count, 1);
    EXPECT_FALSE(out.last.ok);
    EXPECT_EQ(out.last.json, R"("no \"such\" thing")");
}

TEST(CommandCall, SuppliesStateByType) {
    struct Flag {
        bool value = true;
    };
    StateStore store;
    Answered out;
    auto without = make("{}", out, false, &store);
    // A type the store does not manage is refused with a text naming the argument.
    EXPECT_NE(without.state<Flag>("state").error_text().find("`state`"), std::string::npos);
    store.manage<Flag>();
    // A call built after `manage` finds a `Flag`, reading its member initialiser true.
    auto with = make("{}", out, false, &store);
    ASSERT_TRUE(with.state<Flag>("state"));
    EXPECT_TRUE((*with.state<Flag>("state"))->value);
}

}  // namespace
}  // namespace talvern::window_shell
