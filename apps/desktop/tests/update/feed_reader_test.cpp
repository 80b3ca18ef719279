/*
 * Tests read_latest, which reads the update feed's record of version, url and optional notes from
 * JSON text. Fault cases fix the exact error text and its line and column. Good cases fix what is
 * read from both the object form and the three-element list form. A last case shows that deep
 * nesting inside an unknown key is skipped. Each table is walked under SCOPED_TRACE, so a failure
 * names its case.
 */
#include "update/feed_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace talvern {
namespace {

// One document read_latest must refuse, with the exact text it must give.
struct Fault {
    std::string_view name;
    std::string_view document;
    std::string_view text;
};

// Each fault with its exact text and position.
Fault const kFaults[] = {
    {"empty output", "", "EOF while parsing a value at line 1 column 0"},
    {"only white space", " \n\t", "EOF while parsing a value at line 2 column 1"},
    {"html page", "<html></html>", "expected value at line 1 column 1"},
    {"byte-order mark", "\xEF\xBB\xBF{\"version\":\"1\",\"url\":\"u\"}", "expected value at line 1 column 1"},
    {"top-level null", "null", "invalid type: null, expected struct Latest at line 1 column 4"},
    {"top-level true", "true", "invalid type: boolean `true`, expected struct Latest at line 1 column 4"},
    {"top-level false", " false", "invalid type: boolean `false`, expected struct Latest at line 1 column 6"},
    {"top-level integer", "5", "invalid type: integer `5`, expected struct Latest at line 1 column 1"},
    {"top-level negative", "-5", "invalid type: integer `-5`, expected struct Latest at line 1 column 2"},
    {"top-level float", "1.5", "invalid type: floating point `1.5`, expected struct Latest at line 1 column 3"},
    {"float shortest form", "2.5e-3",
     "invalid type: floating point `0.0025`, expected struct Latest at line 1 column 6"},
    {"negative zero", "-0", "invalid type: floating point `-0`, expected struct Latest at line 1 column 2"},
    {"top-level string", "\"h\\\"i\"", "invalid type: string \"h\\\"i\", expected struct Latest at line 1 column 6"},
    {"missing version", "{}", "missing field `version` at line 1 column 2"},
    {"missing url", R"({"version":"1"})", "missing field `url` at line 1 column 15"},
    {"keys keep their case", R"({"Version":"1","url":"u"})", "missing field `version` at line 1 column 25"},
    {"version a number", R"({"version":5,"url":"u"})",
     "invalid type: integer `5`, expected a string at line 1 column 12"},
    {"version a list", R"({"version":[1],"url":"u"})", "invalid type: sequence, expected a string at line 1 column 11"},
    {"version a map", R"({"version": {},"url":"u"})", "invalid type: map, expected a string at line 1 column 12"},
    {"notes a number", R"({"notes":5,"version":"1","url":"u"})",
     "invalid type: integer `5`, expected a string at line 1 column 10"},
    {"url a boolean", R"({"version":"1","url":false})",
     "invalid type: boolean `false`, expected a string at line 1 column 26"},
    {"duplicate url", R"({"url":"a","url":"b"})", "duplicate field `url` at line 1 column 16"},
    {"duplicate url before the brace", R"({"url":"a","url"})", "duplicate field `url` at line 1 column 16"},
    {"duplicate url before a blank", R"({"url":"a","url" })", "duplicate field `url` at line 1 column 16"},
    {"duplicate version", R"({"version":"a","version":5})", "duplicate field `version` at line 1 column 24"},
    {"duplicate notes after null", R"({"notes":null,"notes":"x"})", "duplicate field `notes` at line 1 column 21"},
    {"list of none", "[]", "invalid length 0, expected struct Latest with 3 elements at line 1 column 2"},
    {"list of one", R"(["1"])", "invalid length 1, expected struct Latest with 3 elements at line 1 column 5"},
    {"list of two", R"(["1","u"])", "invalid length 2, expected struct Latest with 3 elements at line 1 column 9"},
    {"list of four", R"(["1","u",null,"x"])", "trailing characters at line 1 column 15"},
    {"list element a number", R"(["1",2,null])", "invalid type: integer `2`, expected a string at line 1 column 6"},
    {"bytes after the object", "{\"version\":\"1\",\"url\":\"u\"} x", "trailing characters at line 1 column 27"},
    {"trailing comma in object", R"({"version":"1","url":"u",})", "trailing comma at line 1 column 26"},
    {"trailing comma in list", R"(["1","u",null,])", "trailing comma at line 1 column 15"},
    {"trailing comma in skipped list", R"({"x":[1,]})", "trailing comma at line 1 column 9"},
    {"object cut short", R"({"version":"1")", "EOF while parsing an object at line 1 column 14"},
    {"object cut after key", R"({"version")", "EOF while parsing an object at line 1 column 10"},
    {"object cut after colon", R"({"version":)", "EOF while parsing a value at line 1 column 11"},
    {"list cut short", R"(["1","u",null)", "EOF while parsing a list at line 1 column 13"},
    {"string cut short", R"({"version":"1)", "EOF while parsing a string at line 1 column 13"},
    {"hex escape cut short", R"({"version":"\u12)", "EOF while parsing a string at line 1 column 16"},
    {"missing colon", R"({"version" "1"})", "expected `:` at line 1 column 12"},
    {"missing comma in list", R"(["1" "u"])", "expected `,` or `]` at line 1 column 6"},
    {"missing comma in object", R"({"version":"1" "url":"u"})", "expected `,` or `}` at line 1 column 16"},
    {"bad word", R"({"version":nul})", "expected ident at line 1 column 15"},
    {"bad word in skipped value", R"({"x":tru})", "expected ident at line 1 column 9"},
    {"bad escape", R"({"version":"\q"})", "invalid escape at line 1 column 14"},
    {"bad hex digit", R"({"version":"\u12x4","url":"u"})", "invalid escape at line 1 column 17"},
    {"bad hex digit in a skipped value", R"({"x":"\ux","version":"1","url":"u"})", "invalid escape at line 1 column 9"},
    {"leading zero", R"({"version":01})", "invalid number at line 1 column 13"},
    {"fraction without digits", R"({"x":1.})", "invalid number at line 1 column 8"},
    {"number too large", "[1e999,\"u\",null]", "number out of range at line 1 column 6"},
    {"invalid unicode in version", "{\"version\":\"\xff\",\"url\":\"u\"}",
     "invalid unicode code point at line 1 column 14"},
    {"invalid unicode in key", "{\"\xc3\":1}", "invalid unicode code point at line 1 column 4"},
    {"control character", "{\"version\":\"a\tb\"}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
    {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
    {"lone trailing surrogate", R"({"version":"\uDC00"})", "lone leading surrogate in hex escape at line 1 column 18"},
    {"unpaired leading surrogate", R"({"version":"\uD800\u0041"})",
     "lone leading surrogate in hex escape at line 1 column 24"},
    {"surrogate without its pair", R"({"version":"\uD800x"})", "unexpected end of hex escape at line 1 column 19"},
    {"position on a later line", "{\n  \"version\": 5}",
     "invalid type: integer `5`, expected a string at line 2 column 14"},
    {"empty first element", "[,]", "expected value at line 1 column 2"},
};

// Some cases show reading rules that are not visible from the names. A duplicate key is reported
// just after its closing quote, so the three "duplicate url" documents all stop at column 16.
// Floats are printed in shortest form, so 2.5e-3 shows as 0.0025, and "-0" counts as a float. A
// key in another case, such as "Version", is unknown and leaves version missing. Escapes are
// checked even inside skipped values.
TEST(FeedReader, GivesEachFaultWithItsPosition) {
    for (auto const& c : kFaults) {
        SCOPED_TRACE(c.name);
        auto read = read_latest(c.document);
        // The read must fail before its text is compared. ASSERT stops this case so error_text is
        // never compared for a document that was read.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error_text(), c.text);
    }
}

struct Good {
    std::string_view name;
    std::string_view document;
    std::string_view version, url;
    // std::nullopt means the record must come out with no notes. A null or absent "notes" gives
    // none, while "" gives empty notes.
    std::optional<std::string_view> notes;
};

// The list form holds version, url and notes in that order, with null allowed for notes. White
// space and a trailing line feed around the document are accepted. Unknown keys are skipped
// whatever their value, even invalid UTF-8, though such bytes fail in a key or a field that is
// read (see kFaults). Escapes in keys and values are decoded, including a surrogate pair into a
// four-byte character.
Good const kGood[] = {
    {"object and line feed", "{\"version\":\"1\",\"url\":\"u\"}\n", "1", "u", std::nullopt},
    {"null notes", R"({"version":"1","url":"u","notes":null})", "1", "u", std::nullopt},
    {"empty notes", R"({"version":"1","url":"u","notes":""})", "1", "u", ""},
    {"empty texts", R"({"version":"","url":""})", "", "", std::nullopt},
    {"list form", R"(["1","u",null])", "1", "u", std::nullopt},
    {"list form with notes", " [ \"1\" , \"u\" , \"n\" ] \r\n", "1", "u", "n"},
    {"nested extra key skipped",
     R"({"x":{"a":[1,{"b":[true,false,null,"s",-1.5e3,{}]}],"c":[]},"version":"1","url":"u"})", "1", "u", std::nullopt},
    {"unknown keys of any case", R"({"Version":5,"URL":[],"version":"2","url":"v"})", "2", "v", std::nullopt},
    {"invalid unicode in a skipped value", "{\"x\":\"\xff\",\"version\":\"1\",\"url\":\"u\"}", "1", "u", std::nullopt},
    {"escapes unescaped", R"({"\u0076ersion":"a\nb\u00e9\ud83d\ude00","url":"\/"})", "a\nb\xc3\xa9\xf0\x9f\x98\x80",
     "/", std::nullopt},
};

TEST(FeedReader, ReadsTheRecordInBothForms) {
    for (auto const& c : kGood) {
        SCOPED_TRACE(c.name);
        auto read = read_latest(c.document);
        ASSERT_TRUE(read) << read.error_text();
        EXPECT_EQ(read->version, c.version);
        EXPECT_EQ(read->url, c.url);
        // Presence is compared first, so null notes and empty notes are told apart before the text
        // is compared.
        EXPECT_EQ(read->notes.has_value(), c.notes.has_value());
        if (c.notes && read->notes) {
            EXPECT_EQ(*read->notes, *c.notes);
        }
    }
}

TEST(FeedReader, SkipsDeepNestingWithoutRecursion) {
    // 200000 opening brackets then 200000 closing ones inside the unknown key "x". The read must
    // still reach version and url after them.
    std::string deep =
        R"({"x":)" + std::string(200000, '[') + std::string(200000, ']') + R"(,"version":"1","url":"u"})";
    auto read = read_latest(deep);
    ASSERT_TRUE(read) << read.error_text();
    EXPECT_EQ(read->version, "1");
}

}  // namespace
}  // namespace talvern
