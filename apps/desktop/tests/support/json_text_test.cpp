/*
 * Tests the text-level JSON helpers, which look at raw JSON without building a value. Each test is
 * a table of inputs and expected answers run under SCOPED_TRACE: nesting depth against a limit,
 * the position of a NUL byte outside strings, and the exact text of a top-level member. Brackets,
 * quotes and escapes inside strings must not be taken as structure.
 */
#include "support/json_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace talvern {
namespace {

TEST(JsonText, CountsNestingWithoutParsing) {
    struct Case {
        std::string json;
        std::size_t limit;
        bool deeper;
    };
    // "[\"[[[\"]" is depth 1, because brackets inside a string are not counted. "]]]][[" must
    // count as depth 2, not -2, so closing brackets at depth 0 do not take the count below zero.
    // An empty text is depth 0, which is not deeper than 0.
    Case const cases[] = {
        {"[]", 1, false},          {"[[]]", 1, true},       {"{\"a\":{}}", 2, false},
        {"{\"a\":[{}]}", 2, true}, {"[\"[[[\"]", 1, false}, {"[\"\\\"[[\"]", 1, false},
        {"[][][]", 1, false},      {"]]]][[", 1, true},     {"", 0, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(nested_deeper_than(c.json, c.limit), c.deeper);
    }
}

TEST(JsonText, FindsANulByteOutsideStrings) {
    using namespace std::string_literals;
    struct Case {
        std::string json;
        std::optional<std::size_t> at;
    };
    // In "[\"a\\\\\"\0]" the two backslashes are one escaped backslash, so the next quote closes
    // the string and the NUL at 6 lies outside it. With a single backslash the quote is escaped
    // and the NUL stays inside. In an unterminated string, every later NUL counts as inside.
    Case const cases[] = {
        {"{}", std::nullopt},
        {"\0"s, 0},
        {"{}\0{}"s, 2},
        {"[\"a\0\"]"s, std::nullopt},
        {"[\"a\\\"\0\"]"s, std::nullopt},
        {"[\"a\\\\\"\0]"s, 6},
        {"[\"a\0\"]\0"s, 6},
        {"\"open\0"s, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(nul_outside_string(c.json), c.at);
    }
}

TEST(JsonText, CutsTheMemberOutOfTheTextAsWritten) {
    struct Case {
        std::string_view name, json;
        std::optional<std::string_view> payload;
    };
    Case const cases[] = {
        {"object", R"({"event":"e","payload":{"b":1,"a":2}})", R"({"b":1,"a":2})"},
        {"before the event", R"({"payload":[1,"x"],"event":"e"})", R"([1,"x"])"},
        {"negative zero", R"({"event":"e","payload":-0})", "-0"},
        {"number last", R"({"payload":1e2})", "1e2"},
        {"literal", R"({"payload":true,"event":"e"})", "true"},
        {"white space", "\r\n{ \"payload\" :\t{ \"z\" : [ 1 ] } ,\n\"event\" : \"e\" }\n", R"({ "z" : [ 1 ] })"},
        {"brackets and quotes in strings", R"({"payload":{"s":"}]\"{[","t":"\\"},"event":"e"})",
         R"({"s":"}]\"{[","t":"\\"})"},
        {"own __proto__", R"({"payload":{"__proto__":{"polluted":true},"own":1}})",
         R"({"__proto__":{"polluted":true},"own":1})"},
        {"escaped key", R"({"pay\u006coad":"yes"})", R"("yes")"},
        {"the last of a repeated key", R"({"payload":"first","event":"e","payload":"second"})", R"("second")"},
        {"a byte order mark", "\xEF\xBB\xBF{\"payload\":2}", "2"},
        {"absent", R"({"event":"e"})", std::nullopt},
        {"empty object", "{}", std::nullopt},
        {"nested only", R"({"data":{"payload":1},"list":[{"payload":2}]})", std::nullopt},
        {"a key that only looks alike", R"({"pay\"load":1,"Payload":2})", std::nullopt},
        {"a string key value", R"({"event":"payload"})", std::nullopt},
        {"no object", R"([{"payload":1}])", std::nullopt},
        {"a string", R"("payload")", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(member_text(c.json, "payload"), c.payload);
    }
}

}  // namespace
}  // namespace talvern
