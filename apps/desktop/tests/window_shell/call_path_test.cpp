#include "window_shell/call_path.hpp"

#include <gtest/gtest.h>

#include "window_shell/call.hpp"

namespace talvern::window_shell {
namespace {

TEST(CallPath, ReadsTheCommandFromTheAddress) {
    EXPECT_EQ(parse_ipc_address("ipc://localhost/take_join")->command, "take_join");
    // The name is percent-decoded: %3A gives ':' and %7C gives '|'.
    EXPECT_EQ(parse_ipc_address("ipc://localhost/plugin%3Awindow%7Ctitle")->command, "plugin:window|title");
    // A `body=raw` query marks the call's arguments as raw bytes.
    EXPECT_TRUE(parse_ipc_address("ipc://localhost/x?body=raw")->raw);
    EXPECT_EQ(parse_ipc_address("ipc://localhost/app%2Dversion")->command, "app-version");
    // Any host other than localhost yields no address.
    EXPECT_FALSE(parse_ipc_address("ipc://evil/take_join"));
    // The name is bounded before it is decoded; the query is not part of it.
    std::string const at_bound = "ipc://localhost/" + std::string(COMMAND_NAME_LIMIT, 'a');
    // A name of exactly `COMMAND_NAME_LIMIT` bytes passes when a query follows it.
    EXPECT_EQ(parse_ipc_address(at_bound + "?body=raw")->command.size(), COMMAND_NAME_LIMIT);
    EXPECT_FALSE(parse_ipc_address(at_bound + "a"));
    // "%61" would decode to a single 'a', yet its three encoded bytes already exceed the limit, so
    // it is refused like the plain extra 'a'.
    EXPECT_FALSE(parse_ipc_address(at_bound + "%61"));
}

TEST(CallPath, DecidesWhatTheHeadCanBeforeAnyHeader) {
    // 50u << 20 is 52,428,800 bytes. The rejection for a name this long does not repeat it;
    // `long_name` only states the 256-byte bound.
    std::string const huge(50u << 20, 'a');
    std::string const huge_address = "ipc://localhost/" + huge;
    std::string const long_name = "the command name of the call is longer than 256 bytes";
    struct Case {
        std::string name;
        CallHead head;
        std::string outcome;  // the command, or the rejection text
        bool ok;
    };
    // A long name gives the same text with or without a window, so the name is refused before the
    // window is examined. Another host gets a text naming the whole address.
    Case const cases[] = {
        {"a call", {"POST", "ipc://localhost/do_thing", "main"}, "do_thing", true},
        // The engine sends no preflight to the call scheme: an OPTIONS is the page's own.
        {"an OPTIONS",
         {"OPTIONS", "ipc://localhost/do_thing", "main"},
         "command do_thing is called with OPTIONS; only POST is taken",
         false},
        {"not a POST",
         {"PUT", "ipc://localhost/do_thing", "main"},
         "command do_thing is called with PUT; only POST is taken",
         false},
        {"a long method",
         {std::string_view(huge).substr(0, 1000), "ipc://localhost/do_thing", "main"},
         "command do_thing is called with " + std::string(ECHO_LIMIT, 'a') + "\u2026; only POST is taken",
         false},
        {"another host", {"POST", "ipc://evil/do_thing", "main"}, "no command is called at ipc://evil/do_thing", false},
        {"a long name", {"POST", huge_address, "main"}, long_name, false},
        {"a long name in no window", {"POST", huge_address, std::nullopt}, long_name, false},
        {"no window",
         {"POST", "ipc://localhost/do_thing", std::nullopt},
         "command do_thing is not called from a window of the shell",
         false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = start_call(c.head);
        ASSERT_EQ(static_cast<bool>(start), c.ok);
        if (!start) {
            EXPECT_EQ(start.error_text(), c.outcome);
            continue;
        }
        EXPECT_EQ(start->address.command, c.outcome);
        // An accepted start keeps the calling window's label.
        EXPECT_EQ(start->window, "main");
    }
}

// Encodes with the standard alphabet and '=' padding, three bytes to four digits. For example, "a"
// (0x61) makes n = 0x610000; the top two 6-bit groups are 24 and 16, giving "YQ==".
std::string base64(std::string_view bytes) {
    static char const digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to unsigned char keeps bytes of 0x80 and above from sign-extending into the
        // high bits.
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
    // For example, nested(3) is {"payload":[[]]}: the object plus two arrays. The depth must be at
    // least 1.
    return "{\"payload\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(CallPath, TakesTheArgumentsFromTheHeaderWithinTheBounds) {
    std::string const too_large = "the arguments of the call are larger than 1048576 bytes";
    std::string const too_deep = "the arguments of the call are nested more than 512 levels deep";
    std::string const not_base64 = "the arguments of the call are not base64";
    // Two quotes plus `ARGS_SIZE_LIMIT` - 2 x's make exactly `ARGS_SIZE_LIMIT` decoded bytes. The
    // "one over" case adds a single space.
    std::string const at_bound = "\"" + std::string(ARGS_SIZE_LIMIT - 2, 'x') + "\"";
    struct Case {
        std::string name;
        std::string header;
        bool raw;
        std::string outcome;  // the arguments, or the rejection text
        bool ok;
    };
    // Depth is counted only for non-raw arguments, and only for brackets outside strings. The
    // "brackets in strings" case ends its string with an escaped quote, so the escape must not end
    // the string. "not whole" lacks its padding, and "pad inside" puts '=' before the last digit.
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
        // On success the decoded text is compared; on failure, the rejection text.
        EXPECT_EQ(got ? *got : got.error_text(), c.outcome);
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
        std::string command;
        bool raw;
        CallHeaders headers;
        bool grants;
        std::string outcome;  // the arguments' text, or the rejection text
        bool ok;
    };
    // Builds the headers from the origin, the optional arguments header and whether a body was
    // sent.
    auto call = [](std::string_view origin, std::optional<std::string_view> args, bool body = false) {
        return CallHeaders{origin, args, body};
    };
    std::string const long_origin = "http://" + std::string(1000, 'o') + ".test";
    // The cases fix the order of decisions: origin admission first, so a refused origin hides an
    // unsupported channel or bad base64; then the channel's support; then the header and body;
    // then decoding and reading. An unreadable origin is echoed exactly as sent, while a refused
    // one is echoed trimmed.
    Case const cases[] = {
        {"admitted", "do_thing", false, call("app://localhost", "e30="), true, "{}", true},
        {"raw bytes", "do_thing", true, call("app://localhost", "AP8="), true, std::string("\0\xff", 2), true},
        {"granted remote", "do_thing", false, call("http://127.0.0.1:7461", ""), true, "", true},
        {"opaque origin", "do_thing", false, call("null", "e30="), true,
         "command do_thing not allowed from origin null", false},
        {"unread origin", "do_thing", false, call(" app://localhost/x ", "e30="), true,
         "command do_thing not allowed from origin  app://localhost/x ", false},
        {"refused origin, as read", "do_thing", false, call(" http://8.8.8.8 ", "e30="), true,
         "command do_thing not allowed from origin http://8.8.8.8", false},
        {"a long origin, repeated in part", "do_thing", false, call(long_origin, "e30="), true,
         "command do_thing not allowed from origin " + long_origin.substr(0, ECHO_LIMIT) + "\u2026", false},
        {"no grant set", "do_thing", false, call("app://localhost", "e30="), false,
         "command do_thing not allowed from origin app://localhost", false},
        {"channel", channel, false, call("https://example.com", "e30="), true,
         "command " + channel + " is not supported by this window shell", false},
        {"channel refused first", channel, false, call("null", "e30="), true,
         "command " + channel + " not allowed from origin null", false},
        {"no arguments header", "do_thing", false, call("app://localhost", std::nullopt), true, refused_body, false},
        {"a body", "do_thing", false, call("app://localhost", "e30=", true), true, refused_body, false},
        {"not base64, after admission", "do_thing", false, call("app://localhost", "e30"), true,
         "the arguments of the call are not base64", false},
        {"not base64, refused first", "do_thing", false, call("http://8.8.8.8", "e30"), true,
         "command do_thing not allowed from origin http://8.8.8.8", false},
        // Read once, here: what the reader refuses never reaches the command.
        {"unreadable, after admission", "do_thing", false, call("app://localhost", "e30seyI="), true,
         "the arguments of the call cannot be read: ", false},
        {"unreadable raw bytes are bytes", "do_thing", true, call("app://localhost", "e30seyI="), true, "{},{\"", true},
    };
    GrantSet const grants = granted();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the start directly, skipping `start_call`.
        CallStart const start{{c.command, c.raw}, "main"};
        auto verdict = decide_call(start, c.headers, c.grants ? &grants : nullptr);
        // The verdict names the command whether or not it is refused.
        EXPECT_EQ(verdict.command, c.command);
        ASSERT_EQ(static_cast<bool>(verdict.arguments), c.ok);
        if (verdict.arguments) {
            EXPECT_EQ(verdict.arguments->text, c.outcome);
            EXPECT_EQ(verdict.arguments->raw, c.raw);
        } else {
            // Compared with `starts_with` because the reader's own reason follows the fixed
            // prefix.
            EXPECT_TRUE(verdict.arguments.error_text().starts_with(c.outcome)) << verdict.arguments.error_text();
        }
    }
}

TEST(CallPath, AnswersNameTheCallingOrigin) {
    using List = std::vector<std::pair<std::string, std::string>>;
    // Readable with credentials too: a command that ran is never reported as
    // a failed load.
    List const plain = {{"Access-Control-Allow-Origin", "null"},
                        {"Access-Control-Allow-Credentials", "true"},
                        {"Cache-Control", "no-store"},
                        {"Vary", "Origin"}};
    // The caller's origin is echoed, even the literal "null". "Vary: Origin" and "no-store" follow
    // from the answer depending on who asked.
    EXPECT_EQ(call_response_headers("null"), plain);
    List desk = plain;
    desk[0].second = "http://127.0.0.1:7461";
    EXPECT_EQ(call_response_headers("http://127.0.0.1:7461"), desk);
}

}  // namespace
}  // namespace talvern::window_shell
