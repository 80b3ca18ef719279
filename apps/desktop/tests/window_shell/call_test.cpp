#include "window_shell/call.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace talvern::window_shell
