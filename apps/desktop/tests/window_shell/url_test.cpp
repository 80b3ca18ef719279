#include "window_shell/url.hpp"

#include <gtest/gtest.h>

#include "window_shell/semver.hpp"

namespace ws = talvern::window_shell;

TEST(Url, SerialisesAsTheUrlStandardDoes) {
    struct Case {
        std::string_view in, out, host;
        bool ipv4;
    };
    constexpr Case cases[] = {
        {"http://127.0.0.1:7461/", "http://127.0.0.1:7461/", "127.0.0.1", true},
        {"HTTP://Desk.Example.COM:80/a/../b/./c", "http://desk.example.com/b/c", "desk.example.com", false},
        {"https://studio.mesh.net:443", "https://studio.mesh.net/", "studio.mesh.net", false},
        {"http://0x7f.1:7461/", "http://127.0.0.1:7461/", "127.0.0.1", true},
        {"http://3232235796/", "http://192.168.1.20/", "192.168.1.20", true},
        {"http://10.0.0.5", "http://10.0.0.5/", "10.0.0.5", true},
        {"http://%31%30.0.0.5/", "http://10.0.0.5/", "10.0.0.5", true},
        {"http://10.example.com/", "http://10.example.com/", "10.example.com", false},
        {"http://ann:secret@127.0.0.1:7461/x?y#z", "http://ann:secret@127.0.0.1:7461/x?y#z", "127.0.0.1", true},
        {"http://[::1]:7461/", "http://[::1]:7461/", "[::1]", false},
        {"  http://localhost:7461/\t ", "http://localhost:7461/", "localhost", false},
        {"app://localhost/splash.html", "app://localhost/splash.html", "localhost", false},
        {"http:\\\\127.0.0.1\\a", "http://127.0.0.1/a", "127.0.0.1", true},
        {"file:///srv/desk/index.html", "file:///srv/desk/index.html", "", false},
        {"file:/srv/desk", "file:///srv/desk", "", false},
        {"custom://Host.Example/x", "custom://Host.Example/x", "Host.Example", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        auto url = ws::parse_url(c.in);
        ASSERT_TRUE(url) << url.error_text();
        EXPECT_EQ(url->serialize(), c.out);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->host_is_ipv4, c.ipv4);
    }
}

TEST(Url, RefusesWhatIsNoAbsoluteUrl) {
    for (std::string_view bad :
         {"", "/splash.html", "127.0.0.1:7461", "http://", "http://a b/", "http://x:99999/", "http://x:12ab/",
          "http://256.0.0.1/", "http://1.2.3.4.5/", "http://[::1/", "http://dësk.example/", "1http://x/"}) {
        EXPECT_FALSE(ws::parse_url(bad)) << bad;
    }
}

TEST(SemVer, ParsesAndRefuses) {
    auto v = ws::parse_semver("0.3.0");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (ws::SemVer{0, 3, 0, "", ""}));
    auto full = ws::parse_semver("1.2.3-rc.1+build.5");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (ws::SemVer{1, 2, 3, "rc.1", "build.5"}));
    for (std::string_view bad : {"", "0.3", "0.3.0.1", "00.3.0", "0.3.x", "0.3.0-", "0.3.0-01", "0.3.0+", "v0.3.0"})
        EXPECT_FALSE(ws::parse_semver(bad)) << bad;
}
