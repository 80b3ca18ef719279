#include "window_shell/js_string_literal.hpp"

#include <gtest/gtest.h>

namespace ws = talvern::window_shell;

TEST(JsStringLiteral, WritesTextAsAScriptStringLiteral) {
    struct Case {
        std::string_view in, out;
    };
    Case const cases[] = {
        {"", R"("")"},
        {R"({"a":"b\"c"})", R"("{\"a\":\"b\\\"c\"}")"},
        {"\\", R"("\\")"},
        // White space as its short escapes: a payload of it at most doubles.
        {"line\nfeed\r\ttab", R"("line\nfeed\r\ttab")"},
        {"\r\n\t \n", R"("\r\n\t \n")"},
        {"\x01\x08\x0b\x0c\x1f", R"("\u0001\u0008\u000b\u000c\u001f")"},
        {std::string_view("nul\0end", 7), R"("nul\u0000end")"},
        {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        {"caf\u00e9 \u2027 </script> '", "\"caf\u00e9 \u2027 </script> '\""},
        {"cut \xE2\x80", "\"cut \xE2\x80\""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ws::js_string_literal(c.in), c.out);
    }
}

TEST(JsStringLiteral, WritesWhiteSpaceInAtMostTwiceItsSize) {
    for (std::string_view unit : {"\n", "\t", "\r", " ", "\r\n\t "}) {
        std::string text;
        while (text.size() < (1u << 20)) text += unit;
        SCOPED_TRACE(testing::PrintToString(std::string(unit)));
        EXPECT_LE(ws::js_string_literal(text).size(), 2 * text.size() + 2);
    }
}
