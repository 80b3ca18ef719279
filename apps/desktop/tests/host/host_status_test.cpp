#include "host/host_status.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "../temp_dir.hpp"
#include "host/host_process.hpp"

using namespace talvern;
using talvern::testing::ScopedEnv;

TEST(HostStatusJson, KeepsItsFieldOrderAndEscapes) {
    struct Case {
        char const* name;
        HostStatus status;
        char const* json;
    };
    Case const cases[] = {
        {"nothing listening",
         {false, 7461, std::nullopt, false, "/srv/var/logs/host.log"},
         R"({"up":false,"port":7461,"pid":null,"we_started":false,"log":"/srv/var/logs/host.log"})"},
        {"listener",
         {true, 7461, 4294967295u, true, "var/logs/host.log"},
         R"({"up":true,"port":7461,"pid":4294967295,"we_started":true,"log":"var/logs/host.log"})"},
        {"no log",
         {true, 7461, 12, false, std::nullopt},
         R"({"up":true,"port":7461,"pid":12,"we_started":false,"log":null})"},
        {"escapes",
         {false, 7461, std::nullopt, false, "/a\"b\\c/\t\x01\x7f\u00e9"},
         "{\"up\":false,\"port\":7461,\"pid\":null,\"we_started\":false,\"log\":\"/a\\\"b\\\\c/"
         "\\t\\u0001\x7f\u00e9\"}"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_compact(to_json(c.status)), c.json);
    }
}

TEST(HostFlag, OneValueSharedAcrossThreads) {
    HostFlag flag;
    EXPECT_FALSE(flag.get());
    std::thread([&] { flag.set(true); }).join();
    EXPECT_TRUE(flag.get());
}

// Only the first line is read. Surrounding blanks, Unicode spaces included, are trimmed, and
// leading zeros and one plus sign are accepted. An empty first line, a value above 4294967295, a
// minus sign, inner blanks, letters or bad UTF-8 give no pid.
TEST(ListenerPid, ReadsTheFirstLineOnly) {
    struct Case {
        char const* output;
        std::optional<std::uint32_t> pid;
    };
    Case const cases[] = {
        {"", std::nullopt},
        {"1234\n", 1234},
        {"1234\r\n", 1234},
        {"1234", 1234},
        {" \t1234  \n", 1234},
        {"\u00a01234\u3000\n", 1234},
        {"001234\n", 1234},
        {"+1234\n", 1234},
        {"1234\n5678\n", 1234},
        {"\n1234\n", std::nullopt},
        {"4294967295\n", 4294967295u},
        {"4294967296\n", std::nullopt},
        {"99999999999999999999999\n", std::nullopt},
        {"-1234\n", std::nullopt},
        {"++1234\n", std::nullopt},
        {"+\n", std::nullopt},
        {"12 34\n", std::nullopt},
        {"12a\n", std::nullopt},
        {"\xff"
         "12\n",
         std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.output));
        EXPECT_EQ(parse_listener_pid(c.output), c.pid);
    }
}

// The script is found first on PATH. An id followed by `exec yes` overruns the capture limit,
// which gives a successful lookup with no pid, not an error.
TEST(ListenerLookup, OutputPastTheCaptureLimitIsNoPid) {
    struct Case {
        char const* name;
        char const* script;
        std::optional<std::uint32_t> pid;
    };
    Case const cases[] = {
        {"an id", "echo 4321\n", 4321},
        {"an id, then endless output", "echo 4321\nexec yes\n", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        talvern::testing::TempDir bin;
        talvern::testing::spit(bin / "lsof", std::string("#!/bin/sh\n") + c.script);
        std::filesystem::permissions(bin / "lsof", std::filesystem::perms::owner_all);
        ScopedEnv path("PATH", (bin.path().string() + ":" + std::getenv("PATH")).c_str());
        auto const found = listening_pid();
        ASSERT_TRUE(found) << found.error_text();
        EXPECT_EQ(*found, c.pid);
    }
}
