#include "shell/command_table.hpp"

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "context/grant_declaration.hpp"
#include "shell/config_dir.hpp"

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

}  // namespace
}  // namespace talvern
