#include "window_shell/event_dispatch.hpp"

#include <gtest/gtest.h>

namespace ws = talvern::window_shell;

TEST(EventDispatch, CutsTheMemberOutOfTheTextAsWritten) {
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
        EXPECT_EQ(ws::member_text(c.json, "payload"), c.payload);
    }
}

TEST(EventDispatch, WritesTextAsAScriptStringLiteral) {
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

TEST(EventDispatch, TakesTheOriginOfAnAddressAsLocationOriginWritesIt) {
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
