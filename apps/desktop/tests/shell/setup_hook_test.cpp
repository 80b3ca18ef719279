/*
 * Tests bring_up_host against a scripted set of HostProbes that count each probe, spawn and sleep.
 * Script replays a fixed list of host_up answers and reports whether the disk is a studio disk.
 * Each case checks the returned flag and the three counts afterwards, so the exact number of
 * probes and waits is part of what is tested.
 */
#include "shell/setup_hook.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace talvern {
namespace {

// A scripted port: each probe takes the next answer, the last one repeats.
struct Script {
    // Must hold at least one answer, since host_up reads front() without a check; the last answer
    // repeats for as long as the host is probed.
    std::deque<bool> answers;
    bool studio = true;
    int probes = 0;
    int spawns = 0;
    int sleeps = 0;

    // The lambdas capture this, so the Script must outlive the HostProbes it returns.
    HostProbes probes_of() {
        return HostProbes{
            .host_up =
                [this] {
                    ++probes;
                    bool up = answers.front();
                    if (answers.size() > 1) answers.pop_front();
                    return up;
                },
            .is_studio_disk = [this] { return studio; },
            .spawn_host = [this] { ++spawns; },
            .sleep =
                [this](std::chrono::milliseconds d) {
                    // Every wait bring_up_host asks for must be 120 ms; any other length fails the
                    // test on the spot.
                    EXPECT_EQ(d.count(), 120);
                    ++sleeps;
                },
        };
    }
};

TEST(SetupHook, ProbesStartsAndSetsTheFlag) {
    struct Case {
        char const* name;
        std::deque<bool> answers;
        bool studio;
        bool flag;
        int probes, spawns, sleeps;
    };
    // For "a host that never answers" the host is spawned once and waited on 50 times, with 2 + 50
    // + 1 = 53 probes, and the flag stays false.
    Case const cases[] = {
        {"host already up", {true}, true, false, 2, 0, 0},
        {"glass only, nothing listening", {false}, false, false, 3, 0, 0},
        {"a host that starts at the third wait probe", {false, false, false, false, true}, true, true, 6, 1, 2},
        {"a host that never answers", {false}, true, false, 2 + 50 + 1, 1, 50},
        {"port answering at the second probe", {false, true}, true, true, 3, 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Script script{c.answers, c.studio};
        EXPECT_EQ(bring_up_host(script.probes_of()), c.flag);
        EXPECT_EQ(script.probes, c.probes);
        EXPECT_EQ(script.spawns, c.spawns);
        EXPECT_EQ(script.sleeps, c.sleeps);
    }
}

}  // namespace
}  // namespace talvern
