#include "window_shell/call_path.hpp"

#include <gtest/gtest.h>

#include "window_shell/call.hpp"

namespace talvern::window_shell {
namespace {

TEST(CallPath, ReadsTheCommandFromTheAddress) {
    EXPECT_EQ(parse_ipc_address("ipc://localhost/take_join")->command, "take_join");
    EXPECT_EQ(parse_ipc_address("ipc://localhost/plugin%3Awindow%7Ctitle")->command, "plugin:window|title");
    EXPECT_TRUE(parse_ipc_address("ipc://localhost/x?body=raw")->raw);
    EXPECT_EQ(parse_ipc_address("ipc://localhost/app%2Dversion")->command, "app-version");
    EXPECT_FALSE(parse_ipc_address("ipc://evil/take_join"));
}

std::string base64(std::string_view bytes) {
    static char const digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// `depth` levels of arrays in all, inside an object.
std::string nested(std::size_t depth) {
    return "{\"payload\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(CallPath, TakesTheArgumentsFromTheHeaderWithinTheBounds) {
    std::string const too_large = "the body of the call is larger than 1048576 bytes";
    std::string const too_deep = "the arguments of the call are nested more than 512 levels deep";
    std::string const not_base64 = "the arguments of the call are not base64";
    std::string const at_bound = "\"" + std::string(CALL_BODY_LIMIT - 2, 'x') + "\"";
    struct Case {
        std::string name;
        std::string header;
        bool raw;
        std::string outcome;  // the arguments, or the rejection text
        bool ok;
    };
    Case const cases[] = {
        {"empty", "", false, "", true},
        {"object", base64(R"({"url":"http://a"})"), false, R"({"url":"http://a"})", true},
        {"one pad", base64("ab"), true, "ab", true},
        {"two pads", base64("a"), true, "a", true},
        {"raw bytes", base64(std::string("\0\xff\x01", 3)), true, std::string("\0\xff\x01", 3), true},
        {"512 levels", base64(nested(512)), false, nested(512), true},
        {"513 levels", base64(nested(513)), false, too_deep, false},
        {"100000 levels", base64(nested(100000)), false, too_deep, false},
        {"100000 levels of raw bytes", base64(nested(100000)), true, nested(100000), true},
        {"brackets in strings", base64("{\"a\":\"" + std::string(1000, '[') + "\\\"\"}"), false,
         "{\"a\":\"" + std::string(1000, '[') + "\\\"\"}", true},
        {"at the bound", base64(at_bound), false, at_bound, true},
        {"one over", base64(at_bound + " "), false, too_large, false},
        {"far over", std::string(8 * 1024 * 1024, 'A'), false, too_large, false},
        {"not a digit", "e30*", false, not_base64, false},
        {"not whole", "e30", false, not_base64, false},
        {"pad inside", "e3=9", false, not_base64, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = call_arguments(c.header, c.raw);
        ASSERT_EQ(static_cast<bool>(got), c.ok) << (got ? std::string() : got.error_text());
        EXPECT_EQ(got ? *got : got.error_text(), c.outcome);
    }
}

TEST(CallPath, CountsNestingWithoutParsing) {
    struct Case {
        std::string json;
        std::size_t limit;
        bool deeper;
    };
    Case const cases[] = {
        {"[]", 1, false},          {"[[]]", 1, true},       {"{\"a\":{}}", 2, false},
        {"{\"a\":[{}]}", 2, true}, {"[\"[[[\"]", 1, false}, {"[\"\\\"[[\"]", 1, false},
        {"[][][]", 1, false},      {"]]]][[", 1, true},     {"", 0, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(nested_deeper_than(c.json, c.limit), c.deeper);
    }
}

TEST(CallPath, ClassifiesTheCallingOrigin) {
    struct Case {
        char const* header;
        std::optional<Origin> kind;
    };
    Case const cases[] = {
        {"app://localhost", Origin::local},
        {"http://127.0.0.1:7461", Origin::remote},
        {"app://localhost.evil", Origin::remote},
        {"http://localhost", Origin::remote},
        {"null", std::nullopt},
        {"", std::nullopt},
        {"app://localhost/splash.html", std::nullopt},
        {"localhost", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.header);
        auto got = classify_origin(c.header, "main");
        ASSERT_EQ(got.has_value(), c.kind.has_value());
        if (got) {
            EXPECT_EQ(got->kind, *c.kind);
            EXPECT_EQ(got->window, "main");
        }
    }
}

GrantSet granted() {
    GrantDeclaration d;
    d.windows = {"main"};
    d.remote_urls = {"http://127.0.0.1:*/*"};
    d.permissions = {"core:window:default"};
    d.app_commands = {"do_thing"};
    auto set = resolve_grants(builtin_permission_catalogue(), d);
    EXPECT_TRUE(set) << (set ? "" : set.error_text());
    return set ? *set : GrantSet{};
}

TEST(CallPath, DecidesACallBeforeItsArguments) {
    std::string const refused_body =
        "the shell reads no call's body: the arguments go in the X-Window-Shell-Args header";
    std::string const channel = std::string(CHANNEL_FETCH_COMMAND);
    struct Case {
        std::string name;
        CallRequest request;
        bool grants;
        std::string command;
        bool raw;
        std::string outcome;  // the arguments, or the rejection text
        bool ok;
    };
    auto call = [](std::string_view address, std::string_view origin, std::optional<std::string_view> args) {
        return CallRequest{"POST", address, origin, "main", args, false};
    };
    auto with = [](CallRequest r, auto change) {
        change(r);
        return r;
    };
    // The requests hold views: every address outlives the table.
    std::string const local = "ipc://localhost/do_thing";
    std::string const local_raw = local + "?body=raw";
    std::string const channel_address = "ipc://localhost/" + channel;
    Case const cases[] = {
        {"admitted", call(local, "app://localhost", "e30="), true, "do_thing", false, "{}", true},
        {"raw bytes", call(local_raw, "app://localhost", "AP8="), true, "do_thing", true, std::string("\0\xff", 2),
         true},
        {"granted remote", call(local, "http://127.0.0.1:7461", ""), true, "do_thing", false, "", true},
        {"not a POST", with(call(local, "app://localhost", "e30="), [](CallRequest& r) { r.method = "GET"; }), true,
         "do_thing", false, "command do_thing not allowed from origin app://localhost", false},
        {"another host", call("ipc://evil/do_thing", "app://localhost", "e30="), true, "", false,
         "command  not allowed from origin app://localhost", false},
        {"no window", with(call(local, "app://localhost", "e30="), [](CallRequest& r) { r.window.reset(); }), true,
         "do_thing", false, "command do_thing not allowed from origin app://localhost", false},
        {"opaque origin", call(local, "null", "e30="), true, "do_thing", false,
         "command do_thing not allowed from origin null", false},
        {"unread origin", call(local, " app://localhost/x ", "e30="), true, "do_thing", false,
         "command do_thing not allowed from origin  app://localhost/x ", false},
        {"refused origin, as read", call(local, " http://8.8.8.8 ", "e30="), true, "do_thing", false,
         "command do_thing not allowed from origin http://8.8.8.8", false},
        {"no grant set", call(local, "app://localhost", "e30="), false, "do_thing", false,
         "command do_thing not allowed from origin app://localhost", false},
        {"channel", call(channel_address, "https://example.com", "e30="), true, channel, false,
         "command " + channel + " is not supported by this window shell", false},
        {"channel refused first", call(channel_address, "null", "e30="), true, channel, false,
         "command " + channel + " not allowed from origin null", false},
        {"no arguments header", call(local, "app://localhost", std::nullopt), true, "do_thing", false, refused_body,
         false},
        {"a body", with(call(local, "app://localhost", "e30="), [](CallRequest& r) { r.declares_body = true; }), true,
         "do_thing", false, refused_body, false},
        {"not base64, after admission", call(local, "app://localhost", "e30"), true, "do_thing", false,
         "the arguments of the call are not base64", false},
        {"not base64, refused first", call(local, "http://8.8.8.8", "e30"), true, "do_thing", false,
         "command do_thing not allowed from origin http://8.8.8.8", false},
    };
    GrantSet const grants = granted();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto verdict = decide_call(c.request, c.grants ? &grants : nullptr);
        EXPECT_EQ(verdict.command, c.command);
        EXPECT_EQ(verdict.raw, c.raw);
        ASSERT_EQ(static_cast<bool>(verdict.arguments), c.ok);
        EXPECT_EQ(verdict.arguments ? *verdict.arguments : verdict.arguments.error_text(), c.outcome);
    }
}

TEST(CallPath, AnswersNameTheCallingOrigin) {
    using List = std::vector<std::pair<std::string, std::string>>;
    List const plain = {{"Access-Control-Allow-Origin", "null"}, {"Cache-Control", "no-store"}, {"Vary", "Origin"}};
    EXPECT_EQ(call_response_headers("null", Preflight::no), plain);
    List preflight = plain;
    preflight[0].second = "http://127.0.0.1:7461";
    preflight.emplace_back("Access-Control-Allow-Methods", "POST");
    preflight.emplace_back("Access-Control-Allow-Headers", "X-Window-Shell-Args");
    EXPECT_EQ(call_response_headers("http://127.0.0.1:7461", Preflight::yes), preflight);
}

}  // namespace
}  // namespace talvern::window_shell
