/*
 * Tests check_update against a local FixtureServer: each test routes a path to a canned response,
 * points the settings at it through feed_at, then checks either the compact answer or the error
 * text. A good answer has five keys in a fixed order: current, latest, newer, notes and url. The
 * feed's texts come back exactly as read, and only newer is worked out, by version order against
 * 0.3.0. Every failure to fetch gives the one text "could not reach update feed", while a body
 * that is not JSON gives the parser's own message.
 */
#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include "update_fixture.hpp"

namespace talvern {
namespace {

using testing::FixtureServer;
using testing::SilentListener;

// The install path names a folder that does not exist, and the feed timeout keeps its default
// unless a test sets one.
UpdateSettings feed_at(FixtureServer const& server, std::string_view path) {
    return UpdateSettings{.feed_url = server.url(path), .install_path = "/nonexistent/TALVERN.app"};
}

TEST(UpdateCheck, AnswersFiveKeysInOrder) {
    struct Case {
        std::string_view name, feed, answer;
    };
    // Each feed maps to its answer. "v0.3.1" is newer than 0.3.0, yet latest keeps the "v". The
    // array form is read by position as version, url and notes, and "0.2" is older. " 1 " keeps
    // its spaces in latest and url, but compares as 1 against 0, so it is newer.
    Case const cases[] = {
        {"no notes", R"({"version":"v0.3.1","url":"u"})",
         R"({"current":"0.3.0","latest":"v0.3.1","newer":true,"notes":null,"url":"u"})"},
        {"null notes", R"({"version":"0.3.0","url":"u","notes":null})",
         R"({"current":"0.3.0","latest":"0.3.0","newer":false,"notes":null,"url":"u"})"},
        {"empty notes", R"(["0.2","https://x/a.zip",""])",
         R"({"current":"0.3.0","latest":"0.2","newer":false,"notes":"","url":"https://x/a.zip"})"},
        {"texts as read", R"({"version":" 1 ","url":" u ","notes":"line\none"})",
         R"({"current":"0.3.0","latest":" 1 ","newer":true,"notes":"line\none","url":" u "})"},
    };
    FixtureServer server;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Routing the same path again replaces its response, so each case reads only its own feed.
        server.route("/app/latest.json", {200, std::string(c.feed)});
        auto answer = check_update(feed_at(server, "/app/latest.json"));
        // ASSERT ends the case, showing the error text, before *answer is read on a failed check.
        ASSERT_TRUE(answer) << answer.error_text();
        EXPECT_EQ(to_compact(*answer), c.answer);
    }
}

TEST(UpdateCheck, FetchesAnewEveryTime) {
    FixtureServer server;
    server.route("/app/latest.json", {200, R"({"version":"1","url":"u"})"});
    ASSERT_TRUE(check_update(feed_at(server, "/app/latest.json")));
    server.route("/app/latest.json", {200, R"({"version":"2","url":"u"})"});
    auto answer = check_update(feed_at(server, "/app/latest.json"));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["latest"], "2");
    // Two hits show that the second answer came from a second request and not from a kept answer.
    EXPECT_EQ(server.hits("/app/latest.json"), 2);
}

TEST(UpdateCheck, FollowsRedirects) {
    FixtureServer server;
    // A 302 with a Location header; the answer must come from /moved.json.
    server.route("/app/latest.json", {302, "", server.url("/moved.json")});
    server.route("/moved.json", {200, R"({"version":"1","url":"u"})"});
    auto answer = check_update(feed_at(server, "/app/latest.json"));
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ((*answer)["latest"], "1");
}

// The feed is fetched over http and https only, redirects included: a
// redirect elsewhere never reaches its server.
TEST(UpdateCheck, FollowsRedirectsOnlyToHttpAndHttps) {
    FixtureServer server;
    SilentListener listener;
    for (auto const* scheme : {"ftp", "gopher", "dict", "telnet"}) {
        SCOPED_TRACE(scheme);
        // The redirect names the silent listener under a scheme that is neither http nor https;
        // reached() then tells whether any connection was opened to it.
        server.route("/app/latest.json", {302, "", std::string(scheme) + "://" + listener.authority() + "/feed.json"});
        auto settings = feed_at(server, "/app/latest.json");
        // Only ends a fetch that would wait on the silent listener.
        settings.feed_timeout = std::chrono::seconds(5);
        auto answer = check_update(settings);
        ASSERT_FALSE(answer);
        // A refused redirect gives the same text as any other failed fetch.
        EXPECT_EQ(answer.error_text(), "could not reach update feed");
        EXPECT_FALSE(listener.reached());
    }
}

TEST(UpdateCheck, RejectsWithTheFeedsText) {
    FixtureServer server;
    server.route("/empty.json", {200, ""});
    server.route("/html.json", {200, "<html>oops</html>"});
    server.route("/broken.json", {500, R"({"version":"1","url":"u"})"});
    // stall keeps the request waiting without an answer; endless sends a body that never ends.
    server.route("/stalled.json", {.stall = true});
    server.route("/endless.json", {.endless = true});
    struct Case {
        std::string_view name, path, text;
    };
    // Transport failures share one text, while the empty body and the HTML page give the JSON
    // parser's message with its line and column.
    Case const cases[] = {
        {"not found", "/none.json", "could not reach update feed"},
        {"server error", "/broken.json", "could not reach update feed"},
        {"empty body", "/empty.json", "EOF while parsing a value at line 1 column 0"},
        {"html page", "/html.json", "expected value at line 1 column 1"},
        {"stalled server", "/stalled.json", "could not reach update feed"},
        {"endless body", "/endless.json", "could not reach update feed"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = feed_at(server, c.path);
        // 1.5 s lets the stalled case end soon without waiting out the default timeout.
        if (c.path == "/stalled.json") settings.feed_timeout = std::chrono::milliseconds(1500);
        // Only the capture limit can end this one: no time-out comes first.
        if (c.path == "/endless.json") settings.feed_timeout = std::chrono::hours(1);
        auto answer = check_update(settings);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), c.text);
    }
    // Nothing listens on port 9 of 127.0.0.1.
    auto closed = check_update(UpdateSettings{.feed_url = "http://127.0.0.1:9/app/latest.json"});
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error_text(), "could not reach update feed");
}

TEST(UpdateCheck, CurlMissingGivesTheSystemsText) {
    FixtureServer server;
    server.route("/app/latest.json", {200, R"({"version":"1","url":"u"})"});
    testing::TempDir empty;
    // With PATH set to an empty folder, curl cannot be found, and the system's text for error 2
    // (ENOENT) comes back as it is.
    testing::ScopedEnv path("PATH", empty.path().c_str());
    auto answer = check_update(feed_at(server, "/app/latest.json"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error_text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace talvern
