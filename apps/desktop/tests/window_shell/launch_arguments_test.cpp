#include <gtest/gtest.h>

#include "window_shell/application.hpp"

using talvern::window_shell::launch_arguments;

namespace {

TEST(LaunchArguments, AreTheBytesMainGotAndNoneToReadIsAFailure) {
    char program[] = "talvern";
    char raw[] = "x:y?handle=raw\xFF";
    char* argv[] = {program, raw, nullptr};
    auto args = launch_arguments(2, argv);
    ASSERT_TRUE(args) << args.error_text();
    EXPECT_EQ(*args, (std::vector<std::string>{"talvern", "x:y?handle=raw\xFF"}));

    char* holed[] = {program, nullptr};
    struct Case {
        char const* name;
        int argc;
        char** argv;
    };
    for (auto const& c : {Case{"no arguments at all", 0, argv}, Case{"no argument vector", 1, nullptr},
                          Case{"an argument missing", 2, holed}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(launch_arguments(c.argc, c.argv));
    }
}

}  // namespace
