/*
 * Tests ver_parts, which splits a version text into unsigned 32-bit parts, and version_greater,
 * which compares two such lists, using APP_VERSION as the base. Only ASCII digits count as part of
 * a number. Everything else separates parts, so "v", spaces, "-", "beta" and runs of dots add
 * nothing. A part too large for 32 bits is not kept: "0.3.4294967296" gives {0,3}. Leading zeros
 * are read through, and the full-width and Arabic-Indic digits give no parts at all.
 */
#include "update/version_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/version.hpp"

namespace talvern {
namespace {

struct Case {
    std::string_view version;
    std::vector<std::uint32_t> parts;
    bool newer;  // than APP_VERSION, 0.3.0
};

// "0.3.0-beta.2" gives {0,3,0,2}, which is longer than {0,3,0} with an equal start, so it is
// newer. "0.3" is shorter, so it is not newer.
Case const kVersions[] = {
    {"0.3.1", {0, 3, 1}, true},
    {"0.3.0", {0, 3, 0}, false},
    {"0.2.9", {0, 2, 9}, false},
    {"0.10.0", {0, 10, 0}, true},
    {"v0.3.1", {0, 3, 1}, true},
    {" 0.3.1 ", {0, 3, 1}, true},
    {"0.3.0-beta", {0, 3, 0}, false},
    {"0.3.0-beta.2", {0, 3, 0, 2}, true},
    {"0.3.0.0", {0, 3, 0, 0}, true},
    {"0.3", {0, 3}, false},
    {"1", {1}, true},
    {"0..3...1", {0, 3, 1}, true},
    {"00.03.00", {0, 3, 0}, false},
    {"-1", {1}, true},
    {"", {}, false},
    {"beta", {}, false},
    {"0.3.4294967296", {0, 3}, false},
    {"0.3.4294967295", {0, 3, 4294967295u}, true},
    {"0.3.0000000004294967295", {0, 3, 4294967295u}, true},
    {"0.3.3000000000", {0, 3, 3000000000u}, true},
    {"0.3.99999999999999999999999", {0, 3}, false},
    {"\xef\xbc\x91.\xd9\xa3", {}, false},  // full-width one, Arabic-Indic three
};

TEST(VersionOrder, SplitsAndComparesAgainstTheAppVersion) {
    // The table's newer column holds only while the app's own version splits to 0.3.0.
    auto const own = ver_parts(APP_VERSION);
    ASSERT_EQ(own, (std::vector<std::uint32_t>{0, 3, 0}));
    for (auto const& c : kVersions) {
        SCOPED_TRACE(std::string(c.version));
        EXPECT_EQ(ver_parts(c.version), c.parts);
        EXPECT_EQ(version_greater(ver_parts(c.version), own), c.newer);
    }
}

// The first unequal part decides, as 0.10 against 0.9.9 shows with 10 > 9. If one list is a prefix
// of the other, the longer one is greater, and equal lists are never greater.
TEST(VersionOrder, DecidesAtTheFirstDifferenceThenByLength) {
    EXPECT_TRUE(version_greater(ver_parts("v0.10"), ver_parts("0.9.9")));
    EXPECT_TRUE(version_greater(ver_parts("1.0.0"), ver_parts("1.0")));
    EXPECT_FALSE(version_greater(ver_parts("1.0"), ver_parts("1.0.0")));
    EXPECT_FALSE(version_greater(ver_parts("1.0"), ver_parts("1.0")));
}

}  // namespace
}  // namespace talvern
