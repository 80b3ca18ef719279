#include "window_shell/call.hpp"

#include <gtest/gtest.h>

#include "window_shell/ipc_request.hpp"

namespace talvern::window_shell {
namespace {

struct Answered {
    int count = 0;
    Outcome last;
};

CommandCall make(std::string_view body, Answered& out, bool raw = false, StateStore const* store = nullptr) {
    return CommandCall("cmd", body, raw, store, [&out](Outcome o) {
        ++out.count;
        out.last = std::move(o);
    });
}

TEST(CommandCall, ReadsTextArguments) {
    struct Case {
        char const* body;
        bool ok;
    };
    Case const cases[] = {
        {R"({"url":"http://a"})", true},
        {R"({"url":""})", true},
        {R"({})", false},
        {R"({"url":null})", false},
        {R"({"url":42})", false},
        {R"({"URL":"x"})", false},
        {R"(["http://a"])", false},
        {R"("http://a")", false},
        {"not json", false},
        {"\xEF\xBB\xBF{\"url\":\"http://a\"}", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body);
        Answered out;
        auto call = make(c.body, out);
        auto url = call.text("url");
        EXPECT_EQ(static_cast<bool>(url), c.ok);
        if (!url) {
            EXPECT_NE(url.error_text().find("`url`"), std::string::npos);
            EXPECT_NE(url.error_text().find("cmd"), std::string::npos);
        }
    }
}

TEST(CommandCall, ReadsUnsignedIntegers) {
    struct Case {
        char const* body;
        bool ok;
        std::optional<std::uint64_t> value;
    };
    Case const cases[] = {
        {R"({})", true, std::nullopt},
        {R"({"n":null})", true, std::nullopt},
        {R"({"n":0})", true, 0},
        {R"({"n":5000})", true, 5000},
        {R"({"n":18446744073709551615})", true, 18446744073709551615ull},
        {R"({"n":18446744073709551616})", false, std::nullopt},
        {R"({"n":-1})", false, std::nullopt},
        {R"({"n":2.5})", false, std::nullopt},
        {R"({"n":5.0})", false, std::nullopt},
        {R"({"n":1e2})", false, std::nullopt},
        {R"({"n":"5"})", false, std::nullopt},
        {R"({"n":true})", false, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body);
        Answered out;
        auto call = make(c.body, out);
        auto n = call.unsigned_integer("n");
        ASSERT_EQ(static_cast<bool>(n), c.ok);
        if (n) {
            EXPECT_EQ(*n, c.value);
        } else {
            EXPECT_NE(n.error_text().find("`n`"), std::string::npos);
        }
    }
}

TEST(CommandCall, RawBytesQualifyForNoArgument) {
    Answered out;
    auto call = make("\x01\x02", out, true);
    EXPECT_FALSE(call.text("id"));
    EXPECT_FALSE(call.unsigned_integer("n"));
}

TEST(CommandCall, AnswersOnceAndRejectsAsAPlainText) {
    Answered out;
    auto call = make("{}", out);
    call.reject("no \"such\" thing");
    call.resolve(Json(1));
    EXPECT_EQ(out.count, 1);
    EXPECT_FALSE(out.last.ok);
    EXPECT_EQ(out.last.json, R"("no \"such\" thing")");
}

TEST(CommandCall, SuppliesStateByType) {
    struct Flag {
        bool value = true;
    };
    StateStore store;
    Answered out;
    auto without = make("{}", out, false, &store);
    EXPECT_NE(without.state<Flag>("state").error_text().find("`state`"), std::string::npos);
    store.manage<Flag>();
    auto with = make("{}", out, false, &store);
    ASSERT_TRUE(with.state<Flag>("state"));
    EXPECT_TRUE((*with.state<Flag>("state"))->value);
}

TEST(IpcRequest, ReadsTheCommandFromTheAddress) {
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

TEST(IpcRequest, TakesTheArgumentsFromTheHeaderWithinTheBounds) {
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

TEST(IpcRequest, CountsNestingWithoutParsing) {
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

TEST(IpcRequest, ClassifiesTheCallingOrigin) {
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
        auto got = classify_origin(c.header);
        ASSERT_EQ(got.has_value(), c.kind.has_value());
        if (got) {
            EXPECT_EQ(got->kind, *c.kind);
        }
    }
}

}  // namespace
}  // namespace talvern::window_shell
