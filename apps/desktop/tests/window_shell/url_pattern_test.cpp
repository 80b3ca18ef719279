#include "window_shell/url_pattern.hpp"

#include <gtest/gtest.h>

namespace ws = talvern::window_shell;

namespace {

bool matches(std::string_view pattern, std::string_view url) {
    auto p = ws::parse_url_pattern(pattern);
    EXPECT_TRUE(p) << pattern << ": " << (p ? "" : p.error_text());
    auto u = ws::parse_url(url);
    return p && u && p->matches(*u);
}

}  // namespace

TEST(UrlPattern, Matches) {
    struct Case {
        std::string_view pattern, url;
        bool admitted;
    };
    constexpr Case cases[] = {
        {"http://127.0.0.1:*/*", "http://127.0.0.1:7461/", true},
        {"http://127.0.0.1:*/*", "http://127.0.0.1/", true},  // "*" port admits no port
        {"http://127.0.0.1:*/*", "https://127.0.0.1:7461/", false},
        {"http://192.168.*:*/*", "http://192.168.1.20:7461/desk?x#y", true},
        {"http://10.*:*/*", "http://10.0.0.5/", true},
        {"http://10.*:*/*", "http://10.example.com/", false},  // an IPv4 prefix admits only addresses
        {"http://10.*:*/*", "http://10.0.0.example/", false},
        {"http://172.16.*:*/*", "http://172.160.0.1/", false},
        {"http://*:*/*", "http://example.com:81/", true},
        {"https://*.mesh.net/*", "https://studio.mesh.net/", true},
        {"https://*.mesh.net/*", "https://a.b.mesh.net/", true},
        {"https://*.mesh.net/*", "https://mesh.net/", false},
        {"https://*.mesh.net/*", "https://studio.mesh.net:8443/", false},  // no port: the default only
        {"https://*.mesh.net/*", "https://studio.mesh.net:443/", true},
        {"https://*.mesh.net/*", "https://evilmesh.net/", false},
        {"https://Studio.Mesh.Net/*", "https://STUDIO.mesh.net/x", true},
        {"http://localhost:7461", "http://localhost:7461/any/path", true},
        {"http://localhost:7461/api/*", "http://localhost:7461/desk", false},
    };
    for (auto const& c : cases) EXPECT_EQ(matches(c.pattern, c.url), c.admitted) << c.pattern << " " << c.url;
}

TEST(UrlPattern, RefusesWhatItCannotRead) {
    for (std::string_view bad : {"", "127.0.0.1:*/*", "http:///x", "http://a:port/*", "http://a:70000/*",
                                 "http://a/(x)*", "http://a/:id", "http://a b/*", "*://a/*", "http://[::1/*"}) {
        auto p = ws::parse_url_pattern(bad);
        EXPECT_FALSE(p) << bad;
        if (!p) {
            EXPECT_NE(p.error_text().find("invalid URL pattern"), std::string::npos) << p.error_text();
        }
    }
}

TEST(LabelPattern, Globs) {
    auto main = ws::parse_label_pattern("main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->matches("main"));
    EXPECT_FALSE(main->matches("main2"));
    EXPECT_FALSE(main->matches("Main"));
    auto any = ws::parse_label_pattern("pop-*-?");
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->matches("pop-up-1"));
    EXPECT_FALSE(any->matches("pop-up-12x"));
    EXPECT_FALSE(ws::parse_label_pattern("[main"));
}
