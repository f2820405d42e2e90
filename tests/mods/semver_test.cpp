// Version texts, their order and the one-operator ranges, as tables of hand-worked cases.
#include <gtest/gtest.h>

#include <string>

#include "mods/internal/semver.h"

namespace {

using namespace VAVAdadizV4;

// One parse case. The three numbers and the prerelease text count just when valid is true; in the
// other rows they are fillers that the loop never compares.
struct ParseRow {
    std::string text;
    bool valid;
    std::int64_t major, minor, patch;
    std::string prerelease;
};

TEST(Semver, ParseTable) {
    // Leading zeros vanish in the number, so "01.002.3" gives 1, 2, 3. The first dash starts the
    // prerelease: "alpha-2" keeps its own dash, and a bare trailing dash is valid with empty text.
    // A "+build" passes behind a dash as prerelease text, but not straight after the patch number.
    // The largest int64 parses; one more makes the text invalid.
    const ParseRow rows[] = {
        {"1.2.3", true, 1, 2, 3, ""},
        {"01.002.3", true, 1, 2, 3, ""},
        {"0.0.0", true, 0, 0, 0, ""},
        {"1.2", false, 0, 0, 0, ""},
        {"1.2.3.4", false, 0, 0, 0, ""},
        {"1.2.3.", false, 0, 0, 0, ""},
        {"1..3", false, 0, 0, 0, ""},
        {".1.2", false, 0, 0, 0, ""},
        {"v1.2.3", false, 0, 0, 0, ""},
        {" 1.2.3", false, 0, 0, 0, ""},
        {"1.2.3 ", false, 0, 0, 0, ""},
        {"+1.2.3", false, 0, 0, 0, ""},
        {"1.2.x", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
        {"9223372036854775807.0.0", true, 9223372036854775807, 0, 0, ""},
        {"9223372036854775808.0.0", false, 0, 0, 0, ""},
        {"1.99999999999999999999999.0", false, 0, 0, 0, ""},
        {"1.2.3-", true, 1, 2, 3, ""},
        {"-1.2.3", false, 0, 0, 0, ""},
        {"1.2.3+build", false, 0, 0, 0, ""},
        {"1.2.3-rc.1+build", true, 1, 2, 3, "rc.1+build"},
        {"1.2.3-alpha-2", true, 1, 2, 3, "alpha-2"},
        {"1.2-rc.1", false, 0, 0, 0, ""},
    };
    for (const ParseRow& row : rows) {
        SemVer v;
        // Numbers too large for int64 must come back as an invalid version, not as an exception.
        ASSERT_NO_THROW(v = parse_semver(row.text)) << row.text;
        EXPECT_EQ(v.valid, row.valid) << row.text;
        if (!row.valid) continue;
        EXPECT_EQ(v.major, row.major) << row.text;
        EXPECT_EQ(v.minor, row.minor) << row.text;
        EXPECT_EQ(v.patch, row.patch) << row.text;
        EXPECT_EQ(v.prerelease, row.prerelease) << row.text;
    }
}

// Reduces a result to -1, 0 or 1, so the table fixes the direction of compare_semver and leaves
// its magnitude free.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

struct CompareRow {
    std::string a, b;
    int sign; // of compare_semver(a, b)
};

TEST(Semver, CompareTable) {
    // Number parts compare as numbers, so 10 beats 9, but prereleases compare as text: "rc.10"
    // sorts below "rc.2" because '1' is below '2'. A release ranks above its own prerelease.
    const CompareRow rows[] = {
        {"1.10.0", "1.9.0", 1},
        {"2.0.0", "10.0.0", -1},
        {"1.2.3", "1.2.3-rc.1", 1},
        {"1.2.3-rc.10", "1.2.3-rc.2", -1},
        {"1.2.3-10", "1.2.3-9", -1},
        {"1.2.3-alpha", "1.2.3-alpha.1", -1},
        {"01.2.3", "1.2.3", 0},
        {"1.2.3-", "1.2.3", 0},
        {"1.2.3", "1.2.3", 0},
        {"abc", "1.0.0", 1},
        {"1.0.0", "abc", -1},
        {"abc", "abc", 0},
        // Invalid texts fall back to byte order, unsigned: 0xC3 ranks above "z".
        {"\xC3\xA9", "z", 1},
        {"1.2.3-\xFF", "1.2.3-a", 1},
        {"9223372036854775807.0.0", "9223372036854775806.9.9", 1},
        {"9223372036854775808.0.0", "1.0.0", 1}, // not a version: "9" > "1"
    };
    for (const CompareRow& row : rows) {
        EXPECT_EQ(sign(compare_semver(row.a, row.b)), row.sign) << row.a << " vs " << row.b;
        // Swapping the arguments must flip the sign, and a tie must stay a tie.
        EXPECT_EQ(sign(compare_semver(row.b, row.a)), -row.sign) << row.b << " vs " << row.a;
    }
}

struct RangeRow {
    std::string range, version;
    bool satisfied;
};

TEST(Semver, RangeTable) {
    // "^" wants the same major and nothing lower, with no exception for major 0, and an incomplete
    // operand such as "1.2" matches nothing. Without a known operator the whole range must equal
    // the version text, so "1.2.3" refuses "01.2.3" although both compare as equal. In ">= 1.0.0"
    // the operand starts with a blank, which sorts below '0', so "0.0.1" passes.
    const RangeRow rows[] = {
        {"", "anything at all", true},
        {"*", "not a version", true},
        {"*", "", true},
        {">=1.2.0", "1.10.0", true},
        {">=1.2.0", "1.2.0", true},
        {">=1.2.0", "1.2.0-rc.1", false},
        {"<=1.2.0", "1.2.0", true},
        {"<=1.2.0", "1.2.1", false},
        {">1.2.0", "1.2.0", false},
        {">1.2.0", "1.2.1", true},
        {"<2.0.0", "2.0.0-rc.1", true},
        {"<2.0.0", "2.0.0", false},
        {"^1.2.0", "1.9.9", true},
        {"^1.2.0", "1.2.0", true},
        {"^1.2.0", "2.0.0", false},
        {"^1.2.0", "1.1.9", false},
        {"^0.2.0", "0.9.0", true},
        {"^1.2", "1.2.0", false},
        {"^1.2", "1.9.9", false},
        {"^1.2.0", "abc", false},
        {"1.2.3", "1.2.3", true},
        {"1.2.3", "01.2.3", false},
        {"=1.2.3", "1.2.3", false},
        {"=1.2.3", "=1.2.3", true},
        {"~1.2.3", "1.2.4", false},
        // One operand: ">=" takes "1.0.0 <2.0.0", not a version, so the texts compare byte-wise.
        {">=1.0.0 <2.0.0", "3.0.0", true},
        {">=1.0.0 <2.0.0", "0.5.0", false},
        // A blank after the operator is part of the operand.
        {">= 1.0.0", "0.0.1", true},
        {">", "x", true},
        {">", "0.0.0", true},
        {">", "", false},
        {"<", "", false},
        {"<", "1.0.0", false},
        {"<", "\x01", false},
    };
    // version_satisfies takes the version first, the reverse of the column order in the rows.
    for (const RangeRow& row : rows)
        EXPECT_EQ(version_satisfies(row.version, row.range), row.satisfied)
            << "range \"" << row.range << "\" version \"" << row.version << "\"";
}

} // namespace
