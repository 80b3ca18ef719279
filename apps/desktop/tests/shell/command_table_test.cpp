#include "shell/command_table.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "../child_step.hpp"
#include "../temp_dir.hpp"
#include "context/grant_declaration.hpp"
#include "shell/config_dir.hpp"
#include "support/json.hpp"
#include "support/unique_fd.hpp"

namespace talvern {
namespace {

using window_shell::CommandCall;
using window_shell::Outcome;

struct Ran {
    bool handled = false;
    int answers = 0;
    Outcome outcome;
};

Ran call(std::string name, std::string_view body) {
    Ran ran;
    auto args = window_shell::read_arguments(std::string(body), false);
    EXPECT_TRUE(args) << args.error_text();
    CommandCall c(std::move(name), args ? std::move(*args) : window_shell::CallArguments{}, nullptr, [&ran](Outcome o) {
        ++ran.answers;
        ran.outcome = std::move(o);
    });
    ran.handled = command_handler(c);
    return ran;
}

TEST(CommandTable, SelectsByExactName) {
    for (char const* name :
         {"App_version", "app_version ", " app_version", "app-version", "", "APP_VERSION", "plugin:app|version"}) {
        SCOPED_TRACE(name);
        auto ran = call(name, "{}");
        EXPECT_FALSE(ran.handled);
        EXPECT_EQ(ran.answers, 0);
    }
    auto ran = call("app_version", R"({"any":[1,2]})");
    EXPECT_TRUE(ran.handled);
    EXPECT_EQ(ran.outcome.json, R"("0.3.0")");
}

TEST(CommandTable, TheGrantDeclarationAdmitsExactlyTheTablesCommands) {
    auto const names = command_names();
    EXPECT_EQ(names.size(), 13u);
    EXPECT_EQ(grant_declaration().app_commands, names);
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        auto ran = call(name, R"({"url":42,"n":"x","id":null})");
        EXPECT_TRUE(ran.handled);
    }
}

TEST(CommandTable, RejectsBadArgumentsWithoutRunning) {
    testing::TempDir home;
    testing::ScopedEnv env("HOME", home.path().c_str());
    for (auto const& [name, body, argument] :
         {std::tuple{"set_desk_url", "{}", "`url`"}, std::tuple{"set_desk_url", R"({"url":42})", "`url`"},
          std::tuple{"host_log_tail", R"({"n":-1})", "`n`"}, std::tuple{"open_folder", R"({"id":null})", "`id`"},
          std::tuple{"host_status", "{}", "`state`"}}) {
        SCOPED_TRACE(std::string(name) + " " + body);
        auto ran = call(name, body);
        EXPECT_TRUE(ran.handled);
        EXPECT_EQ(ran.answers, 1);
        EXPECT_FALSE(ran.outcome.ok);
        EXPECT_NE(ran.outcome.json.find(argument), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(home / ".config/com.quenlow.talvern/desk.json"));
}

TEST(CommandTable, StoresTheCleanedDeskAddress) {
    testing::TempDir home;
    testing::ScopedEnv env("HOME", home.path().c_str());
    auto ran = call("set_desk_url", R"({"url":" http://192.168.1.20:7461/ "})");
    EXPECT_TRUE(ran.outcome.ok);
    EXPECT_EQ(ran.outcome.json, R"("http://192.168.1.20:7461")");
    EXPECT_EQ(call("get_desk_url", "{}").outcome.json, R"("http://192.168.1.20:7461")");
}

// A stored text of exactly `size` bytes, nested `depth` levels deep (1: the
// object alone), that reads both as a desk.json and as a join record.
std::string stored(std::size_t size, std::size_t depth = 1) {
    std::string text = R"({"url":"http://10.0.0.5:7461","handle":"ann","deep":)";
    text += std::string(depth - 1, '[') + "0" + std::string(depth - 1, ']') + R"(,"pad":")";
    std::string const end = "\"}\n";
    text += std::string(size - std::min(size, text.size() + end.size()), ' ') + end;
    return text;
}

// desk.json and join.json reach the page only when what stands there is a
// regular file (a link to one included), no bigger than the bound and nested
// no deeper than call arguments; anything else reads as an unreadable file,
// at once: the default desk, no pending join, and the file left in place.
// Each read runs in a child that is killed should it hang.
TEST(CommandTable, StoredFilesAreReadOnlyWhenRegularBoundedAndShallow) {
    testing::TempDir home;
    testing::ScopedEnv env("HOME", home.path().c_str());
    auto const folder = home / ".config/com.quenlow.talvern";
    auto const elsewhere = home / "elsewhere";
    auto const fifo = home / "fifo";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto const put = [](std::string const& text) {
        return [text](std::filesystem::path const& at) { testing::spit(at, text); };
    };
    auto const link = [](std::filesystem::path const& target) {
        return [target](std::filesystem::path const& at) { std::filesystem::create_symlink(target, at); };
    };
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const&)> make;  // nothing: no file
        bool read;
        bool writer = false;  // the pipe held open by a writer that writes nothing
    };
    Case const cases[] = {
        {"no file", nullptr, false},
        {"a regular file", put(stored(0)), true},
        {"a link to a regular file", link(elsewhere), true},
        {"a file of exactly the bound", put(stored(STORED_FILE_LIMIT)), true},
        {"nested as deep as call arguments", put(stored(0, 512)), true},
        {"a pipe with no writer", link(fifo), false},
        {"a pipe with a writer that writes nothing", link(fifo), false, true},
        {"a pipe there itself", [](auto const& at) { ::mkfifo(at.c_str(), 0600); }, false},
        {"a link to /dev/zero", link("/dev/zero"), false},
        {"one byte past the bound", put(stored(STORED_FILE_LIMIT + 1)), false},
        {"one level deeper than call arguments", put(stored(0, 513)), false},
        {"nested 100,000 deep", put(stored(0, 100'000)), false},
    };
    for (char const* file : {"desk.json", "join.json"}) {
        bool const join = std::string_view(file) == "join.json";
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(file) + ": " + c.name);
            std::filesystem::remove(folder / "desk.json");
            std::filesystem::remove(folder / "join.json");
            testing::spit(elsewhere, stored(0));
            if (c.make) c.make(folder / file);
            // Holding the pipe open for reading and writing makes a writer without blocking.
            UniqueFd writer(c.writer ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1);
            ASSERT_EQ(c.writer, static_cast<bool>(writer));
            auto const answer = testing::in_child([join] {
                auto ran = call(join ? "take_join" : "get_desk_url", "{}");
                return (ran.outcome.ok ? "" : "rejected: ") + ran.outcome.json;
            });
            if (join && c.read) {
                auto value = parse_json(answer);
                ASSERT_TRUE(value && value->is_object()) << answer.substr(0, 200);
                EXPECT_EQ((*value)["handle"], "ann");
            } else if (join) {
                EXPECT_TRUE(answer == "null") << answer.substr(0, 200);
            } else {
                EXPECT_EQ(answer, c.read ? R"("http://10.0.0.5:7461")" : R"("http://127.0.0.1:7461")");
            }
            // A record handed over is deleted (a link, never its target); what
            // could not be read stays as it was.
            bool const stands =
                std::filesystem::symlink_status(folder / file).type() != std::filesystem::file_type::not_found;
            EXPECT_EQ(stands, c.make && !(join && c.read));
            EXPECT_EQ(testing::slurp(elsewhere), stored(0));
        }
    }
}

}  // namespace
}  // namespace talvern
