#include "context/inline_scripts.hpp"

#include <gtest/gtest.h>

using talvern::inline_scripts;
using Scripts = std::vector<std::string>;

TEST(InlineScripts, FindsScriptsWithoutSrcInOrder) {
    struct Case {
        std::string_view name, html;
        Scripts scripts;
    };
    Case const cases[] = {
        {"two inline", "<script>a()</script><p>x</p><SCRIPT type=module>b()</SCRIPT >", {"a()", "b()"}},
        {"src skipped", "<script src=/x.js></script><script defer>c()</script>", {"c()"}},
        {"src in capitals", "<script SRC='/x.js'></script>", {}},
        {"data-src is not src", "<script data-src=\"/x.js\">d()</script>", {"d()"}},
        {"quoted >", "<script title=\"a > b\">e()</script>", {"e()"}},
        {"comment hides", "<!-- <script>no()</script> --><script>f()</script>", {"f()"}},
        {"style hides", "<style>/* <script>no()</script> */</style><script>g()</script>", {"g()"}},
        {"title hides", "<title><script>no()</script></title>", {}},
        {"end tag needs a break", "<script>if (a</scripts) h()</script>", {"if (a</scripts) h()"}},
        {"line breaks as the browser reads them", "<script>\r\ni()\rj()\n</script>", {"\ni()\nj()\n"}},
        {"empty script", "<script></script>", {""}},
        {"unclosed script", "<script>k()", {"k()"}},
        {"self-closing still opens", "<script/>l()</script>", {"l()"}},
        {"text that looks like a tag", "<p>a <script-ish> b</p><script>m()</script>", {"m()"}},
        {"plaintext ends markup", "<plaintext><script>no()</script>", {}},
    };
    for (auto const& c : cases) EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.name;
}
