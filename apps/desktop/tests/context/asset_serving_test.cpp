#include "window_shell/asset_serving.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "test_tables.hpp"

namespace ws = talvern::window_shell;
using talvern::testing::MemoryTable;
using Files = std::vector<MemoryTable::File>;
using talvern::testing::text_of;

namespace {

constexpr std::string_view POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline' https://fonts.example; script-src 'self' 'unsafe-inline'";

std::string directive(std::string const& policy, std::string_view name) {
    std::size_t at = policy.find(std::string(name) + " ");
    if (at == std::string::npos) return {};
    std::size_t const end = policy.find(';', at);
    return policy.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::size_t count(std::string const& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(AssetServing, PathsAndFallbacks) {
    ws::AssetTable const table = talvern::fixture::embedded_asset_table();
    struct Case {
        std::string_view path, key;
    };
    constexpr Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/splash", "/splash.html"},
        {"/splash.html", "/splash.html"},
        {"/brand/splash.mp4/", "/brand/splash.mp4"},
        {"/brand/app%2Dicon.png", "/brand/app-icon.png"},
        {"/brand/app%2dicon.png", "/brand/app-icon.png"},
        {"/Splash.html", "/index.html"},
        {"/api/session", "/index.html"},
        {"/assets", "/index.html"},
        {"/brand/%FF", "/index.html"},
        {"//splash.html", "/index.html"},
    };
    for (auto const& c : cases) {
        auto served = ws::serve_asset(table, POLICY, c.path);
        ASSERT_TRUE(served) << c.path;
        EXPECT_EQ(served->key, c.key) << c.path;
        EXPECT_EQ(served->status, 200);
    }
}

TEST(AssetServing, FailsWhenNoFallbackExists) {
    MemoryTable const memory(Files{{"/splash.html", "<p>only</p>"}});
    auto served = ws::serve_asset(memory.table(), POLICY, "/missing");
    ASSERT_FALSE(served);
    EXPECT_EQ(served.error_text(), "asset not found: /missing");
}

TEST(AssetServing, EachLoadGetsFreshNoncesThatItsPolicyNames) {
    ws::AssetTable const table = talvern::fixture::embedded_asset_table();
    std::regex const nonce_attr(R"re(nonce="(\d+)")re");
    std::vector<std::string> seen;
    for (int load = 0; load < 2; ++load) {
        auto served = ws::serve_asset(table, POLICY, "/splash.html");
        ASSERT_TRUE(served);
        std::string const body = text_of(served->body);
        EXPECT_EQ(body.find("__WINDOW_SHELL_STYLE_NONCE__"), std::string::npos);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(body, m, nonce_attr));
        std::string const nonce = m[1];
        seen.push_back(nonce);
        ASSERT_TRUE(served->content_security_policy);
        std::string const policy = *served->content_security_policy;
        std::string const style = directive(policy, "style-src");
        EXPECT_EQ(style, "style-src 'self' 'unsafe-inline' https://fonts.example 'nonce-" + nonce + "'");

        // The bundle's digest, then the page's own script's.
        auto const hashes = ws::csp_hashes(table, "/splash.html");
        std::string const script = directive(policy, "script-src");
        EXPECT_EQ(script, "script-src 'self' 'unsafe-inline' " + std::string(hashes[0].text) + " " +
                              std::string(hashes[1].text));
        EXPECT_EQ(count(script, "'sha256-"), 2u);
        EXPECT_EQ(served->media_type, "text/html");
    }
    EXPECT_NE(seen[0], seen[1]);
}

TEST(AssetServing, DeskPageGetsTheBundleDigestAndKeepsItsStyles) {
    ws::AssetTable const table = talvern::fixture::embedded_asset_table();
    auto served = ws::serve_asset(table, POLICY, "/index.html");
    ASSERT_TRUE(served && served->content_security_policy);
    std::string const policy = *served->content_security_policy;
    EXPECT_EQ(directive(policy, "style-src"), "style-src 'self' 'unsafe-inline' https://fonts.example");
    EXPECT_EQ(directive(policy, "script-src"),
              "script-src 'self' 'unsafe-inline' " + std::string(table.global_hashes[0].text));
    EXPECT_EQ(directive(policy, "default-src"), "default-src 'self'");
}

TEST(AssetServing, PolicyCompletionAddsWhatIsMissing) {
    MemoryTable const memory(Files{{"/index.html",
                                    "<script nonce=\"__WINDOW_SHELL_SCRIPT_NONCE__\">a()</script>"
                                    "<script nonce=\"__WINDOW_SHELL_SCRIPT_NONCE__\">b()</script>"},
                                   {"/plain.html", "<p>no scripts</p>"}});
    auto served = ws::serve_asset(memory.table(), "default-src 'none'", "/");
    ASSERT_TRUE(served && served->content_security_policy);
    std::string const body = text_of(served->body);
    std::smatch m;
    std::regex const nonce(R"re(nonce="(\d+)">a\(\)</script><script nonce="(\d+)")re");
    ASSERT_TRUE(std::regex_search(body, m, nonce)) << body;
    EXPECT_NE(m[1], m[2]);
    EXPECT_EQ(*served->content_security_policy, "default-src 'none'; script-src 'self' 'nonce-" + m[1].str() +
                                                    "' 'nonce-" + m[2].str() + "' " + talvern::csp_sha256("a()") + " " +
                                                    talvern::csp_sha256("b()"));

    auto plain = ws::serve_asset(memory.table(), "default-src 'none'", "/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->content_security_policy, "default-src 'none'");
}

TEST(AssetServing, NonHtmlGoesOutUnchangedWithoutPolicy) {
    ws::AssetTable const table = talvern::fixture::embedded_asset_table();
    struct Case {
        std::string_view path, type;
    };
    constexpr Case cases[] = {
        {"/brand/splash.mp4", "video/mp4"},         {"/brand/app-icon-32.png", "image/png"},
        {"/brand/mark.svg", "image/svg+xml"},       {"/assets/index-Fx1tUre5.js", "text/javascript"},
        {"/assets/index-Fx1tUre5.css", "text/css"},
    };
    for (auto const& c : cases) {
        auto served = ws::serve_asset(table, POLICY, c.path);
        ASSERT_TRUE(served) << c.path;
        EXPECT_EQ(served->media_type, c.type) << c.path;
        EXPECT_FALSE(served->content_security_policy) << c.path;
        EXPECT_EQ(served->body, *ws::get(table, served->key));
    }
}

TEST(AssetServing, HtmlThatIsNotUtf8IsServedWithReplacements) {
    MemoryTable const memory(Files{{"/index.html", "<p>caf\xe9 \xff</p>"}});
    auto served = ws::serve_asset(memory.table(), POLICY, "/");
    ASSERT_TRUE(served);
    EXPECT_EQ(text_of(served->body), "<p>caf\xef\xbf\xbd \xef\xbf\xbd</p>");
}

TEST(AssetServing, NoncesAreDecimalU64) {
    std::regex const decimal(R"(\d{1,20})");
    std::set<std::string> nonces;
    for (int i = 0; i < 50; ++i) {
        std::string const n = ws::fresh_nonce();
        EXPECT_TRUE(std::regex_match(n, decimal)) << n;
        nonces.insert(n);
    }
    EXPECT_EQ(nonces.size(), 50u);
}
