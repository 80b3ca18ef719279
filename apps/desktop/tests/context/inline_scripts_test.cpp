/*
 * Tests inline_scripts, which returns the text of each script element without a src attribute, in
 * document order. A table of hand-written cases pins down tokenizer edge cases: comments, raw-text
 * elements, end-tag rules, line-break normalisation and the script escape states. A second test
 * builds 3000 random pages from markup pieces, writes them as a JSON array and runs html5lib over
 * them through a Python script. It then requires the same script list for every page and reports
 * at most ten mismatches.
 */
#include "context/inline_scripts.hpp"

#include <gtest/gtest.h>

#include <random>

#include "../temp_dir.hpp"
#include "support/json.hpp"
#include "support/process.hpp"

using talvern::inline_scripts;
using Scripts = std::vector<std::string>;

TEST(InlineScripts, FindsScriptsWithoutSrcInOrder) {
    struct Case {
        std::string_view name, html;
        Scripts scripts;
    };
    // "</scripts" is not an end tag, because the name must be followed by a space, a slash or ">".
    // An unclosed script runs to the end of the input. Inside "<!--", a nested "<script>" enters
    // the double-escaped state, so the first "</script>" does not end the outer element.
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
        {"comment closed at once", "<!--><script>n()</script>", {"n()"}},
        {"comment closed at once by a dash", "<!---><script>o()</script>", {"o()"}},
        {"comment closed by --!>", "<!-- a --!><script>p()</script>", {"p()"}},
        {"quoted > in an end tag", "<p></p title=\">\"><script>q()</script>", {"q()"}},
        {"escaped script inside a script",
         "<script><!--<script>a</script>b-->c</script>",
         {"<!--<script>a</script>b-->c"}},
        {"escaped text ends at the end tag", "<script><!-- a </script>d()", {"<!-- a "}},
        {"escape left at once", "<script><!--><script>r</script>", {"<!--><script>r"}},
        {"double escape left by its end tag", "<script><!--<script></script></script>s", {"<!--<script></script>"}},
        {"not a script inside the escape", "<script><!--<scripts></script>t", {"<!--<scripts>"}},
    };
    // Each case compares the whole list, so a missing, extra or reordered script fails it.
    for (auto const& c : cases) EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.name;
}

// Generated pages read by the scanner and by html5lib: the same scripts, in
// the same order. The pieces lean on the tokenizer's comment, raw-text and
// script-escape states.
TEST(InlineScripts, AgreeWithAnHtml5ParserOnGeneratedPages) {
    // Pieces placed between elements: tags with quoted ">" characters, comment forms closed in
    // unusual ways, bogus comments, a doctype and line breaks.
    static std::string_view const markup[] = {
        "text",
        "<p>x</p>",
        "<b title=\">\">b</b>",
        "</p a=\">\">",
        "<!-->",
        "<!--->",
        "<!---->",
        "<!-- c -->",
        "<!-- c --!>",
        "<!-- <script>no()</script> -->",
        "<!doctype html>",
        "<?x>",
        "<!x>",
        "</ x>",
        "</>",
        "\r\n",
        "<div\nid=a>",
    };
    // Elements whose content the tokenizer does not read as markup, so a script written inside
    // them is not a script.
    static std::string_view const raw[] = {"style", "title", "textarea", "xmp", "noscript", "iframe"};
    // Each variant either drops the script (src in any case, with or without a value) or keeps it
    // (type, title, data-src, a quoted "</script>").
    static std::string_view const script_attributes[] = {
        "", " src=x", " type=module", " title=\"a>b\"", " data-src=y", "/", " SRC", " x='</script>'"};
    // Fragments that move the tokenizer in and out of the script escape and double-escape states,
    // plus line breaks and stray end tags.
    static std::string_view const inner[] = {
        "a()",      "<!--",     "-->",       "--",        "-",         ">",          "<",     "<script>",
        "<script ", "<SCRIPT/", "</script>", "</script ", "<scripts>", "</scripts>", "<!-->", "\r\n",
        "\r",       "'",        " ",         "</style>",  "</title>",  "x"};
    auto pick = [](std::mt19937& random, auto const& list) {
        return std::string(list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)]);
    };

    // A fixed seed makes every run produce the same pages, so a failure reproduces.
    std::mt19937 random(20261215);
    std::vector<std::string> pages;
    for (int n = 0; n < 3000; ++n) {
        std::string page;
        int const pieces = std::uniform_int_distribution<int>(1, 8)(random);
        for (int p = 0; p < pieces; ++p) {
            // Kind 0 is markup, kind 1 a raw-text element and kinds 2 and 3 a script, so about
            // half the pieces are scripts.
            int const kind = std::uniform_int_distribution<int>(0, 3)(random);
            std::string body;
            // Zero to six fragments are drawn for every piece, even when a markup piece leaves
            // them unused.
            for (int k = std::uniform_int_distribution<int>(0, 6)(random); k > 0; --k) body += pick(random, inner);
            if (kind == 0) {
                page += pick(random, markup);
            } else if (kind == 1) {
                std::string const name = pick(random, raw);
                page += "<" + name + ">" + body + "</" + name + ">";
            } else {
                page += "<script" + pick(random, script_attributes) + ">" + body + "</script>";
            }
        }
        pages.push_back(std::move(page));
    }

    talvern::testing::TempDir dir;
    talvern::testing::spit(dir / "pages.json", talvern::to_compact(talvern::Json(pages)));
    // python3-html5lib installs into the system interpreter, whatever else
    // the search path holds.
    auto parsed = talvern::run_capture(
        talvern::Run{.program = "/usr/bin/python3",
                     .args = {std::string(TALVERN_TEST_DATA) + "/html5_scripts.py", (dir / "pages.json").string()}});
    // Fails when python3 or html5lib is missing, or when the script exits with an error.
    ASSERT_TRUE(parsed && parsed->status.success()) << (parsed ? parsed->err : parsed.error_text());
    auto expected = talvern::parse_json(parsed->out);
    ASSERT_TRUE(expected && expected->is_array() && expected->size() == pages.size());
    int mismatches = 0;
    // Stops after ten mismatches to keep the output readable.
    for (std::size_t n = 0; n < pages.size() && mismatches < 10; ++n) {
        auto const want = (*expected)[n].get<Scripts>();
        if (inline_scripts(pages[n]) == want) continue;
        ++mismatches;
        // Prints the page and both lists as JSON, so control characters such as "\r" are visible.
        ADD_FAILURE() << "page " << talvern::to_compact(talvern::Json(pages[n])) << "\n html5lib "
                      << talvern::to_compact((*expected)[n]) << "\n scanner "
                      << talvern::to_compact(talvern::Json(inline_scripts(pages[n])));
    }
}
