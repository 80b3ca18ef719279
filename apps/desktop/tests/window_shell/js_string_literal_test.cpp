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
        {"line\nfeed\r\ttab", R"("line\u000afeed\u000d\u0009tab")"},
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
