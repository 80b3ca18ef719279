#include "window_shell/location_origin.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace ws = talvern::window_shell;

TEST(LocationOrigin, TakesTheOriginOfAnAddressAsLocationOriginWritesIt) {
    struct Case {
        std::string_view address;
        std::optional<std::string_view> origin;
    };
    Case const cases[] = {
        {"http://127.0.0.1:7461/?from=splash", "http://127.0.0.1:7461"},
        {"http://127.0.0.2:7461/events/#x", "http://127.0.0.2:7461"},
        {"http://desk.example:80/a", "http://desk.example"},
        {"https://studio.mesh.net:443/", "https://studio.mesh.net"},
        {"https://studio.mesh.net:8443/", "https://studio.mesh.net:8443"},
        {"http://ann:secret@10.0.0.5:7461/x", "http://10.0.0.5:7461"},
        {"http://[::1]:7461/", "http://[::1]:7461"},
        {"app://localhost/splash.html", "app://localhost"},
        {"about:blank", std::nullopt},
        {"data:text/html,<p>x", std::nullopt},
        {"file:///srv/desk/index.html", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(ws::origin_of(c.address), c.origin);
    }
}
