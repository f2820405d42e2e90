/*
 * Checks when an environment switch reads its variable and how the shared parsers turn the text
 * into values. By default a switch parses at its first get() and keeps the result until its own
 * reset() or reset_all(); with ReadAt::EachUse it follows the current text.
 */
#include "machine/core/env_switches.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Counts parser calls, so a test can tell a kept value from one parsed again.
int parse_count = 0;
int counting_parse(const char* t) {
    ++parse_count;
    // An unset variable arrives as null; -7 sets it apart from the text "0".
    return t ? std::atoi(t) : -7;
}

TEST(EnvSwitches, FirstUseKeepsItsValueUntilReset) {
    unsetenv("VDZ_TEST_SWITCH_A");
    parse_count = 0;
    const psx::env::Switch<int> sw{"VDZ_TEST_SWITCH_A", counting_parse};
    EXPECT_EQ(sw.get(), -7);
    setenv("VDZ_TEST_SWITCH_A", "5", 1);
    EXPECT_EQ(sw.get(), -7);
    // Two get() calls, one parse: the setenv in between went unnoticed.
    EXPECT_EQ(parse_count, 1);
    psx::env::reset_all();
    EXPECT_EQ(sw.get(), 5);
    sw.reset();
    setenv("VDZ_TEST_SWITCH_A", "9", 1);
    EXPECT_EQ(sw.get(), 9);
    unsetenv("VDZ_TEST_SWITCH_A");
}

TEST(EnvSwitches, EachUseReadsTheCurrentText) {
    const psx::env::Switch<int> sw{"VDZ_TEST_SWITCH_B", counting_parse, psx::env::ReadAt::EachUse};
    setenv("VDZ_TEST_SWITCH_B", "3", 1);
    EXPECT_EQ(sw.get(), 3);
    setenv("VDZ_TEST_SWITCH_B", "4", 1);
    EXPECT_EQ(sw.get(), 4);
    unsetenv("VDZ_TEST_SWITCH_B");
    EXPECT_EQ(sw.get(), -7);
}

// Runs the same texts through the parsers to pin where they differ: "01" counts as zero for
// set_nonempty_not_zero although atoi gives 1, and null passes unless_starts_with_zero.
TEST(EnvSwitches, SharedParsers) {
    struct Row {
        const char* text;
        bool nonzero, set, one, first_one, not_zero_first;
        int atoi;
    } rows[] = {
        {nullptr, false, false, false, false, true, 0}, {"", false, true, false, false, true, 0},
        {"0", false, true, false, false, false, 0},     {"1", true, true, true, true, true, 1},
        {"10", true, true, false, true, true, 10},      {"yes", true, true, false, false, true, 0},
        {"01", false, true, false, false, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(unset)");
        EXPECT_EQ(psx::env::set_nonempty_not_zero(r.text), r.nonzero);
        EXPECT_EQ(psx::env::set_at_all(r.text), r.set);
        EXPECT_EQ(psx::env::equals_one(r.text), r.one);
        EXPECT_EQ(psx::env::starts_with_one(r.text), r.first_one);
        EXPECT_EQ(psx::env::unless_starts_with_zero(r.text), r.not_zero_first);
        EXPECT_EQ(psx::env::atoi_or_zero(r.text), r.atoi);
        EXPECT_EQ(psx::env::optional_text(r.text).has_value(), r.text != nullptr);
    }
    // An empty variable is still a set one, so the optional holds "".
    setenv("VDZ_TEST_SWITCH_C", "", 1);
    ASSERT_TRUE(psx::env::string("VDZ_TEST_SWITCH_C").has_value());
    EXPECT_EQ(*psx::env::string("VDZ_TEST_SWITCH_C"), "");
    unsetenv("VDZ_TEST_SWITCH_C");
    EXPECT_FALSE(psx::env::string("VDZ_TEST_SWITCH_C").has_value());
}

} // namespace
